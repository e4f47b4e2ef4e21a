import type { EditorView } from '@codemirror/view';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '../shell/testing';
import { PreviewView } from './PreviewView';

// Without a worker (as here) the page renders on its own thread with code it loads on first use.
await import('./blockSession');

const noEditor = () => null;
const view = (text: string, path: string | null = '/docs/a.md', documentId = 't1') => (
  <PreviewView text={text} path={path} documentId={documentId} editor={noEditor} />
);
const page = (container: HTMLElement) => container.querySelector('.preview-scroll > div')!;
/** The blocks' elements in the page, in order (the page holds them in groups). */
const blocks = (container: HTMLElement) => Array.from(page(container).querySelectorAll(':scope > .preview-group > *'));

/** Lets the render delay, the local render and the page update run. */
async function settle(ms = 400) {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, ms));
  });
}

afterEach(() => vi.useRealTimers());

describe('PreviewView', () => {
  it('shows the empty-state text for a text of white space only', () => {
    const { container } = render(view('  \n\t\n'));
    expect(container.querySelector('.preview-empty')?.textContent).toBe('开始输入，这里会实时显示渲染结果');
  });

  it('renders nothing until 120 ms after the last change', async () => {
    const { container, rerender } = render(view('# One'));
    await settle(60);
    rerender(view('# Two'));
    await settle(90);
    expect(page(container).innerHTML).toBe('');
    await settle(200);
    expect(blocks(container).map((e) => e.outerHTML)).toEqual(['<h1 id="two" data-source-line="1">Two</h1>']);
  });

  it('takes an edit from the editor when its delay ends, before the editor hands the text on', async () => {
    // The editor as the preview reads it: its element and its document.
    const dom = document.createElement('div');
    document.body.append(dom);
    let doc = '# Old';
    const editor = () => ({ dom, state: { doc: { length: doc.length, toString: () => doc } } }) as unknown as EditorView;
    const { container } = render(<PreviewView text="# Old" path={null} documentId="t1" editor={editor} />);
    await settle();
    doc = '# Typed';
    dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'd', bubbles: true }));
    await settle();
    expect(blocks(container).map((e) => e.textContent)).toEqual(['Typed']);
    dom.remove();
  });

  it("renders an edit when its delay ends even when the editor hands the text on meanwhile", async () => {
    vi.useFakeTimers();
    const dom = document.createElement('div');
    document.body.append(dom);
    let doc = '# Old';
    const editor = () => ({ dom, state: { doc: { length: doc.length, toString: () => doc } } }) as unknown as EditorView;
    const preview = (text: string) => <PreviewView text={text} path={null} documentId="t1" editor={editor} />;
    const { container, rerender } = render(preview('# Old'));
    const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    await advance(400);
    expect(blocks(container).map((e) => e.textContent)).toEqual(['Old']);

    doc = '# Typed';
    dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'd', bubbles: true }));
    await advance(60);
    rerender(preview('# Typed'));
    await advance(70);
    expect(blocks(container).map((e) => e.textContent)).toEqual(['Typed']);

    // A text that comes from elsewhere while no edit waits still waits its own delay.
    rerender(preview('# Elsewhere'));
    await advance(60);
    expect(blocks(container).map((e) => e.textContent)).toEqual(['Typed']);
    await advance(100);
    expect(blocks(container).map((e) => e.textContent)).toEqual(['Elsewhere']);
    dom.remove();
  });

  it('replaces only the block that changed and renumbers the blocks that moved', async () => {
    const { container, rerender } = render(view('# Title\n\nfirst\n\nsecond\n\nthird'));
    await settle();
    const before = blocks(container);
    expect(before.map((e) => e.getAttribute('data-source-line'))).toEqual(['1', '3', '5', '7']);

    rerender(view('# Title\n\n\n\nfirst\n\nsecond!\n\nthird'));
    await settle();
    const after = blocks(container);
    expect(after.map((e) => e.textContent)).toEqual(['Title', 'first', 'second!', 'third']);
    expect(after.map((e) => e.getAttribute('data-source-line'))).toEqual(['1', '5', '7', '9']);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).toBe(before[1]);
    expect(after[2]).not.toBe(before[2]);
    expect(after[3]).toBe(before[3]);
  });

  it('decorates code, resolves images against the folder and shows the render time', async () => {
    const { container } = render(view('```js\na\nb\n```\n\n![p](img/p.png)', '/home/u/doc.md'));
    await settle();
    expect(container.querySelector('.code-block .code-gutter')?.textContent).toBe('1\n2');
    expect(container.querySelector('img')?.getAttribute('src')).toBe('asset://localhost/%2Fhome%2Fu%2Fimg%2Fp.png');
    expect(container.querySelector('.preview-meta')?.getAttribute('title')).toBe('Markdown 渲染耗时');
  });

  it('starts afresh for another document in another folder', async () => {
    const { container, rerender } = render(view('![p](p.png)\n\nsame', '/one/a.md', 'a'));
    await settle();
    const same = blocks(container)[1];
    rerender(view('![p](p.png)\n\nsame', '/two/b.md', 'b'));
    await settle();
    expect(container.querySelector('img')?.getAttribute('src')).toBe('asset://localhost/%2Ftwo%2Fp.png');
    expect(blocks(container)[1]).not.toBe(same);
  });
});
