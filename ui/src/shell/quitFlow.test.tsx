// The quit hand-shake with its dialog, the tray notice, and files dropped on the window, against a
// stubbed native side.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubCommands, type ChannelCall } from '../bridge/fakeChannel';
import { SESSION_KEY } from '../documents/session';
import { useTabStore } from '../documents/tabStore';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { initDragDrop } from './dragDrop';
import { openPaths } from './openPaths';
import { QuitConfirmDialog } from './QuitConfirmDialog';
import { runQuitFlow } from './quitFlow';
import { fire, mouseDown, render } from './testing';
import { TRAY_HINT_MS, TrayHintToast } from './TrayHintToast';
import { useUiStore } from '../state/uiStore';

let calls: ChannelCall[] = [];
let answers: Record<string, (args: Record<string, unknown>) => unknown> = {};

beforeEach(() => {
  answers = { finish_quit: () => null };
  calls = stubCommands(answers);
  localStorage.clear();
  setLocale(SOURCE_LOCALE);
  useTabStore.setState({ tabs: [], activeId: null });
  useUiStore.setState({ quitRequest: null, recoverySession: null });
});

const called = () => calls.map(({ name }) => name);
const latest = () => ({ ...useTabStore.getState(), rootPath: null });
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const storedSnapshot = () => JSON.parse(localStorage.getItem(SESSION_KEY) ?? 'null');

/** Starts the quit flow inside act(), since its question updates the store the dialog shows. */
function quit(): Promise<void> {
  let flow: Promise<void> = Promise.resolve();
  act(() => {
    flow = runQuitFlow(latest);
  });
  return flow;
}

function unsaved(count: number, path: (i: number) => string | null = () => null) {
  for (let i = 1; i <= count; i++) {
    const id = useTabStore.getState().newTab(`文档 ${i}.md`, `text ${i}`, path(i));
    useTabStore.getState().setDirty(id, true);
  }
}

describe('quitting', () => {
  it('lists eight of ten unsaved documents and the rest as a count', async () => {
    unsaved(10);
    const { container } = render(<QuitConfirmDialog />);
    void quit();
    await settle();
    const rows = [...container.querySelectorAll('.quit-dialog .recovery-item')].map((row) => row.textContent);
    expect(container.querySelector('.dialog-title')?.textContent).toBe('有 10 个文档还没保存');
    expect(rows).toEqual([...Array.from({ length: 8 }, (_, i) => `文档 ${i + 1}.md未保存`), '…以及另外 2 个']);
    expect([...container.querySelectorAll('.dialog-actions button')].map((b) => b.textContent)).toEqual(['取消', '直接退出', '保存并退出']);
  });

  it('"取消" and a click beside the dialog keep the program running with everything as it was', async () => {
    unsaved(2);
    const { container } = render(<QuitConfirmDialog />);
    for (const answer of [() => container.querySelector<HTMLButtonElement>('.dialog-actions .btn')!.click(), () => fire(container.querySelector('.modal-backdrop')!, mouseDown())]) {
      const flow = quit();
      await settle();
      act(answer);
      await flow;
    }
    expect(called()).not.toContain('finish_quit');
    expect(storedSnapshot()).toBeNull();
    expect(useTabStore.getState().tabs.every((tab) => tab.dirty)).toBe(true);
  });

  it('"直接退出" records a clean end and then ends the process', async () => {
    unsaved(1);
    const { container } = render(<QuitConfirmDialog />);
    const flow = quit();
    await settle();
    act(() => [...container.querySelectorAll<HTMLButtonElement>('.dialog-actions .btn')][1]!.click());
    await flow;
    expect(called()).toEqual(['finish_quit']);
    expect(storedSnapshot()).toMatchObject({ shuttingDown: true, tabs: [{ content: 'text 1', dirty: true }] });
  });

  it('"保存并退出" asks where to save an untitled document; a cancelled picker keeps the program running', async () => {
    answers['dialog|save'] = () => null;
    unsaved(1);
    const { container } = render(<QuitConfirmDialog />);
    const flow = quit();
    await settle();
    act(() => container.querySelector<HTMLButtonElement>('.dialog-actions .btn.primary')!.click());
    await flow;
    expect(called()).toEqual(['dialog|save']);
    expect(container.querySelector('.quit-dialog')).toBeNull();
    expect(useTabStore.getState().tabs[0]).toMatchObject({ path: null, dirty: true });
  });

  it('ends at once, without a dialog, when nothing is unsaved', async () => {
    useTabStore.getState().newTab();
    await quit();
    expect(useUiStore.getState().quitRequest).toBeNull();
    expect(called()).toEqual(['finish_quit']);
    expect(storedSnapshot()).toMatchObject({ shuttingDown: true });
  });
});

describe('the tray notice', () => {
  it('shows on every hint for six seconds, and a press hides it at once', () => {
    vi.useFakeTimers();
    try {
      const { container } = render(<TrayHintToast />);
      const notice = () => container.querySelector('.cloud-toast.ok.tray-hint');
      act(() => window.__zuvra?.emit('tray:hint', null));
      expect(notice()?.textContent).toBe('程序刚才一直在托盘后台运行：点 ✕ 只隐藏窗口，右键托盘图标可选择「退出」');
      expect(notice()?.getAttribute('role')).toBe('status');
      act(() => vi.advanceTimersByTime(TRAY_HINT_MS - 1));
      expect(notice()).not.toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(notice()).toBeNull();
      act(() => window.__zuvra?.emit('tray:hint', null));
      fire(notice()!, mouseDown());
      expect(notice()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('dropped files', () => {
  it('open the Markdown paths of a drop once each; names that differ in case are two files; pictures are ignored', async () => {
    const opened: string[] = [];
    const cleanup = await initDragDrop((paths) => opened.push(...paths));
    act(() => window.__zuvra?.emit('drag-drop', { type: 'drop', paths: ['/d/A.md', '/d/a.md', '/d/A.md', '/d/pic.png'] }));
    act(() => window.__zuvra?.emit('drag-drop', { type: 'over' }));
    const drop = new Event('drop', { cancelable: true });
    document.dispatchEvent(drop);
    cleanup();
    act(() => window.__zuvra?.emit('drag-drop', { type: 'drop', paths: ['/d/late.md'] }));
    const late = new Event('drop', { cancelable: true });
    document.dispatchEvent(late);
    expect(opened).toEqual(['/d/A.md', '/d/a.md', '/d/A.md', '/d/pic.png']);
    expect([drop.defaultPrevented, late.defaultPrevented]).toEqual([true, false]);
  });

  it('openPaths starts one open per Markdown path', () => {
    const real = useTabStore.getState().openPath;
    const openPath = vi.fn(async (_path: string) => true);
    useTabStore.setState({ openPath });
    openPaths(['/d/A.md', '/d/a.md', '/d/A.md', '/d/pic.png', '/d/notes.TXT', '']);
    useTabStore.setState({ openPath: real });
    expect(openPath.mock.calls.map(([path]) => path)).toEqual(['/d/A.md', '/d/a.md', '/d/notes.TXT']);
  });
});
