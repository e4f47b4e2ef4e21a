// What the external-change and recovery dialogs show and do.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { render } from '../shell/testing';
import { useUiStore, type SessionSnapshot } from '../state/uiStore';
import { ExternalChangeDialog } from './ExternalChangeDialog';
import { putFile, resetDisk } from './fakeDisk';
import { formatSavedAt, RecoveryDialog } from './RecoveryDialog';
import { SESSION_KEY } from './session';
import { useTabStore } from './tabStore';

vi.mock('../bridge', async () => (await import('./fakeDisk')).fakeBridge);

beforeEach(() => {
  resetDisk();
  localStorage.clear();
  setLocale(SOURCE_LOCALE);
  useTabStore.setState({ tabs: [], activeId: null });
  useUiStore.setState({ externalChange: null, recoverySession: null });
});

const texts = (root: Element, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
const button = (root: Element, label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label);
const lines = (n: number, prefix = 'line') => Array.from({ length: n }, (_, i) => `${prefix} ${i}`).join('\n');

describe('ExternalChangeDialog', () => {
  it.each([
    { label: 'a read change', tab: 'a\nb\nc', dirty: false, disk: 'a\nx\nc' as string | null, summary: '磁盘版本与当前内容相比：新增 1 行，删除 1 行', warning: false, reload: true },
    { label: 'unsaved text', tab: 'a', dirty: true, disk: 'a' as string | null, summary: '磁盘版本与当前内容相比：新增 0 行，删除 0 行', warning: true, reload: true },
    { label: 'a file too large to read', tab: 'a', dirty: false, disk: null, summary: '文件较大，未读取内容用于比较', warning: false, reload: false },
    { label: 'texts too long to compare', tab: lines(1501), dirty: false, disk: lines(1000), summary: '文件较大，未计算详细差异', warning: false, reload: true },
  ])('$label', ({ tab, dirty, disk, summary, warning, reload }) => {
    const id = useTabStore.getState().newTab('a.md', tab, '/d/a.md');
    useTabStore.getState().setDirty(id, dirty);
    const { container } = render(<ExternalChangeDialog change={{ path: '/d/a.md', diskContent: disk }} />);
    expect(container.querySelector('.dialog-title')?.textContent).toBe('文件已被其它程序修改');
    expect(container.querySelector('.external-change-what')?.textContent).toBe('a.md 在编辑器外部被改动了。');
    expect(container.querySelector('.external-change-path')?.textContent).toBe('/d/a.md');
    expect(container.querySelector('.external-change-summary')?.textContent).toBe(summary);
    expect(container.querySelector('.external-change-warning') !== null).toBe(warning);
    expect(button(container, '重新加载')?.disabled).toBe(!reload);
  });

  it('lists the first 300 changed lines, signed, and says that there are more', () => {
    useTabStore.getState().newTab('a.md', lines(320, 'old'), '/d/a.md');
    const { container } = render(<ExternalChangeDialog change={{ path: '/d/a.md', diskContent: `${lines(2, 'new')}\n` }} />);
    act(() => button(container, '查看差异')!.click());
    const shown = texts(container, '.diff-line');
    expect(shown).toHaveLength(300);
    expect(shown.slice(0, 2)).toEqual(['-old 0', '-old 1']);
    expect(container.querySelector('.diff-more')?.textContent).toBe('…仅显示前 300 处差异');
    expect(button(container, '隐藏差异')).toBeDefined();
  });

  it('"重新加载" brings the disk text into the tab and closes', () => {
    const id = useTabStore.getState().newTab('a.md', 'mine', '/d/a.md');
    useTabStore.getState().setDirty(id, true);
    const change = { path: '/d/a.md', diskContent: 'theirs' };
    useUiStore.setState({ externalChange: change });
    const { container } = render(<ExternalChangeDialog change={change} />);
    act(() => button(container, '重新加载')!.click());
    expect(useTabStore.getState().tabs[0]).toMatchObject({ content: 'theirs', dirty: false });
    expect(useUiStore.getState().externalChange).toBeNull();
  });
});

describe('RecoveryDialog', () => {
  const snapshot = (tabs: SessionSnapshot['tabs']): SessionSnapshot => ({
    version: 1,
    savedAt: new Date(2025, 4, 3, 9, 5).getTime(),
    shuttingDown: false,
    tabs,
    activeId: null,
    rootPath: null,
  });

  it('formats the time as local year-month-day hour:minute', () => {
    expect(formatSavedAt(new Date(2025, 4, 3, 9, 5).getTime())).toBe('2025-05-03 09:05');
  });

  it.each([
    ['two unsaved documents', [{ id: '1', path: null, name: '未命名.md', content: 'x', dirty: true }, { id: '2', path: '/d/a.md', name: 'a.md', content: 'y', dirty: true }], '上次似乎没有正常退出（2025-05-03 09:05）。有 2 个文件存在未保存的修改，可以帮你恢复。', ['未命名.md未保存未命名', 'a.md未保存']],
    ['one saved file', [{ id: '1', path: '/d/a.md', name: 'a.md', content: '', dirty: false }], '上次似乎没有正常退出（2025-05-03 09:05）。可以帮你重新打开上次的文件。', ['a.md']],
  ])('offers %s', (_label, tabs, text, rows) => {
    const { container } = render(<RecoveryDialog snapshot={snapshot(tabs)} />);
    expect(container.querySelector('.dialog-title')?.textContent).toBe('恢复上次未关闭的内容？');
    expect(container.querySelector('.recovery-text')?.textContent).toBe(text);
    act(() => button(container, '查看将恢复的内容')!.click());
    expect(texts(container, '.recovery-item')).toEqual(rows);
    expect(button(container, '收起详情')).toBeDefined();
  });

  it('"恢复" restores the tabs, removes the snapshot and closes the offer', async () => {
    putFile('/d/a.md', 'from disk');
    const offered = snapshot([
      { id: '1', path: null, name: '未命名.md', content: 'draft', dirty: true },
      { id: '2', path: '/d/a.md', name: 'a.md', content: '', dirty: false },
    ]);
    localStorage.setItem(SESSION_KEY, JSON.stringify(offered));
    useUiStore.setState({ recoverySession: offered });
    const { container } = render(<RecoveryDialog snapshot={offered} />);
    await act(async () => button(container, '恢复')!.click());
    expect(useTabStore.getState().tabs.map((t) => [t.name, t.content, t.dirty])).toEqual([
      ['未命名.md', 'draft', true],
      ['a.md', 'from disk', false],
    ]);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(useUiStore.getState().recoverySession).toBeNull();
  });

  it('"放弃" removes the snapshot and opens nothing', () => {
    const offered = snapshot([{ id: '1', path: null, name: '未命名.md', content: 'draft', dirty: true }]);
    localStorage.setItem(SESSION_KEY, JSON.stringify(offered));
    useUiStore.setState({ recoverySession: offered });
    const { container } = render(<RecoveryDialog snapshot={offered} />);
    act(() => button(container, '放弃')!.click());
    expect(useTabStore.getState().tabs).toEqual([]);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(useUiStore.getState().recoverySession).toBeNull();
  });
});
