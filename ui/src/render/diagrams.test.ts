import { beforeEach, describe, expect, it, vi } from 'vitest';

const engine = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(async (id: string, source: string) => {
    if (source.includes('bad')) throw new Error(`Parse error in ${id}`);
    if (source.includes('odd')) throw 'not an error object';
    return { svg: `<svg id="${id}"><text>${source.length}</text></svg>` };
  }),
}));
const loads = vi.hoisted(() => ({ count: 0 }));
vi.mock('mermaid', () => {
  loads.count++;
  return { default: engine };
});

const { renderMermaidDiagrams, resetMermaid, undrawDiagrams } = await import('./diagrams');

const page = (...sources: string[]) => {
  const div = document.createElement('div');
  for (const source of sources) {
    const block = document.createElement('div');
    block.className = 'mermaid-block';
    const pre = document.createElement('pre');
    pre.className = 'mermaid';
    pre.textContent = source;
    block.append(pre);
    div.append(block);
  }
  return div;
};

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('diagrams', () => {
  it('never loads the engine for a page without diagrams', async () => {
    expect(await renderMermaidDiagrams(page(), 'light')).toBe(0);
    expect(loads.count).toBe(0);
  });

  it('draws each diagram with ids that go on counting, and skips a blank one', async () => {
    const first = page('graph TD\n A-->B', '   ', 'sequenceDiagram\n A->>B: hi');
    expect(await renderMermaidDiagrams(first, 'light')).toBe(2);
    const ids = Array.from(first.querySelectorAll('.mermaid-rendered svg')).map((svg) => svg.id);
    expect(first.querySelector('pre.mermaid')?.textContent).toBe('   ');
    const second = page('gantt\n title x');
    await renderMermaidDiagrams(second, 'light');
    const next = Number(ids[1]!.split('-')[1]) + 1;
    expect([...ids, second.querySelector('svg')!.id]).toEqual([ids[0], `mermaid-${Number(ids[0]!.split('-')[1]) + 1}`, `mermaid-${next}`]);
    expect(first.querySelector('.mermaid-rendered')?.getAttribute('data-source')).toBe('graph TD\n A-->B');
  });

  it('marks a failed diagram once, with the message, and still draws the ones after it', async () => {
    const div = page('bad one', 'odd one', 'graph LR\n x');
    expect(await renderMermaidDiagrams(div, 'light')).toBe(1);
    await renderMermaidDiagrams(div, 'light');
    const failed = div.querySelectorAll<HTMLElement>('pre.mermaid-error');
    expect(failed.length).toBe(2);
    expect(failed[0]!.dataset.error).toMatch(/^Parse error in mermaid-\d+$/);
    expect(div.querySelectorAll('.mermaid-error-tip').length).toBe(2);
    expect(div.querySelectorAll('.mermaid-error-tip')[1]!.textContent).toBe('图表渲染失败：图表语法错误');
  });

  it('draws again in the new theme after a theme change', async () => {
    const div = page('graph TD\n A');
    await renderMermaidDiagrams(div, 'light');
    engine.initialize.mockClear();
    resetMermaid();
    undrawDiagrams(div);
    expect(div.querySelector('pre.mermaid')?.textContent).toBe('graph TD\n A');
    await renderMermaidDiagrams(div, 'dark');
    expect(engine.initialize).toHaveBeenCalledWith(expect.objectContaining({ theme: 'dark', securityLevel: 'strict', startOnLoad: false }));
    expect(div.querySelector('.mermaid-rendered')).not.toBeNull();
  });
});
