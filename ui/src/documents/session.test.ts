// The session snapshot in local storage, and crash recovery from it over an in-memory disk.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useUiStore, type SessionSnapshot } from '../state/uiStore';
import { disk, putFile, resetDisk, textOf } from './fakeDisk';
import { restoreSession } from './recovery';
import { saveActiveDocument } from './saving';
import {
  clearSnapshot,
  flushAtUnload,
  flushSnapshot,
  markQuitSettled,
  needsRecovery,
  readSnapshot,
  scheduleSnapshot,
  SESSION_KEY,
  writeSnapshot,
  STORAGE_QUOTA_BYTES,
} from './session';
import { useTabStore, type Tab } from './tabStore';
import { watcher } from './watcher';

vi.mock('../bridge', async () => (await import('./fakeDisk')).fakeBridge);

const tab = (fields: Partial<Tab>): Tab => ({ id: 't', path: null, name: '未命名.md', content: '', dirty: false, ...fields });
const stored = () => JSON.parse(localStorage.getItem(SESSION_KEY) ?? 'null') as SessionSnapshot | null;
const snapshot = (fields: Partial<SessionSnapshot>): SessionSnapshot => ({
  version: 1,
  savedAt: 0,
  shuttingDown: false,
  tabs: [],
  activeId: null,
  rootPath: null,
  ...fields,
});

beforeEach(() => {
  localStorage.clear();
  resetDisk();
  useUiStore.setState({ recoverySession: null });
  useTabStore.setState({ tabs: [], activeId: null });
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  clearSnapshot();
  vi.useRealTimers();
});

describe('writing', () => {
  it('keeps the text of unsaved tabs only, and the file state of tabs with a path', () => {
    flushSnapshot(
      [
        tab({ id: 'a', path: '/d/a.md', name: 'a.md', content: 'saved text', disk: { mtimeMs: 5, size: 10 } }),
        tab({ id: 'b', content: 'draft', dirty: true }),
      ],
      'b',
      '/d',
      false,
    );
    expect(stored()).toEqual({
      version: 1,
      savedAt: expect.any(Number),
      shuttingDown: false,
      tabs: [
        { id: 'a', path: '/d/a.md', name: 'a.md', content: '', dirty: false, mtimeMs: 5, size: 10 },
        { id: 'b', path: null, name: '未命名.md', content: 'draft', dirty: true },
      ],
      activeId: 'b',
      rootPath: '/d',
    });
  });

  it('writes once, 2000 ms after the last of a run of changes', () => {
    for (let i = 0; i < 10; i++) {
      scheduleSnapshot([tab({ content: `v${i}`, dirty: true })], 't', null);
      vi.advanceTimersByTime(1000);
      expect(stored()).toBeNull();
    }
    vi.advanceTimersByTime(1000);
    expect(stored()?.tabs[0]?.content).toBe('v9');
  });

  it('keeps at most 20 unsaved tabs when the full record does not fit', () => {
    const tabs = Array.from({ length: 30 }, (_, i) => tab({ id: `t${i}`, path: `/d/${i}.md`, dirty: i % 3 !== 0, content: 'x' }));
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    writeSnapshot(snapshot({ tabs: tabs.map((t) => ({ ...t })), activeId: 't1', rootPath: '/d' }));
    expect(setItem).toHaveBeenCalledTimes(2);
    const kept = stored()!;
    expect(kept.tabs).toHaveLength(20);
    expect(kept.tabs.every((t) => t.dirty)).toBe(true);
    expect([kept.activeId, kept.rootPath]).toEqual(['t1', '/d']);
  });

  it('does not write out a record whose texts are larger than local storage holds, and keeps the one before', () => {
    writeSnapshot(snapshot({ tabs: [tab({ id: 'small', dirty: true, content: 'kept' })] }));
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const stringify = vi.spyOn(JSON, 'stringify');
    const large = 'x'.repeat(STORAGE_QUOTA_BYTES + 1);
    writeSnapshot(snapshot({ tabs: [tab({ id: 'large', dirty: true, content: large }), tab({ id: 'small', dirty: true, content: 'new' })] }));
    expect(setItem).not.toHaveBeenCalled();
    expect(stringify).not.toHaveBeenCalled();
    expect(stored()!.tabs.map((t) => [t.id, t.content])).toEqual([['small', 'kept']]);
  });

  it('leaves the offered snapshot in place while the recovery offer is open', () => {
    const offered = snapshot({ tabs: [{ id: 'x', path: null, name: 'x', content: 'keep me', dirty: true }] });
    writeSnapshot(offered);
    useUiStore.setState({ recoverySession: offered });
    scheduleSnapshot([], null, null);
    vi.advanceTimersByTime(5000);
    flushSnapshot([], null, null, true);
    expect(stored()).toEqual(offered);
  });

  it.each([
    { label: 'unsaved text, no quit', dirty: true, quit: false, clean: false },
    { label: 'nothing unsaved', dirty: false, quit: false, clean: true },
    { label: 'unsaved text discarded by the quit hand-shake', dirty: true, quit: true, clean: true },
  ])('an unload with $label is a clean end: $clean', async ({ dirty, quit, clean }) => {
    vi.resetModules();
    const fresh = await import('./session');
    if (quit) fresh.markQuitSettled();
    fresh.flushAtUnload([tab({ content: 'text', dirty })], 't', null);
    expect(stored()?.shuttingDown).toBe(clean);
    expect(fresh.needsRecovery()).toBe(!clean && dirty);
  });
});

describe('reading', () => {
  it.each([
    ['a missing key', null, null],
    ['text that is not JSON', '{"version":', null],
    ['an empty value', 'null', null],
    ['another version', JSON.stringify(snapshot({ version: 2 })), null],
    ['tabs that are not a list', JSON.stringify({ ...snapshot({}), tabs: {} }), null],
    ['a snapshot of an older writer without file states', JSON.stringify(snapshot({ tabs: [{ id: 'a', path: '/a.md', name: 'a.md', content: '', dirty: false }] })), 'ok'],
  ])('%s', (_label, text, expected) => {
    if (text !== null) localStorage.setItem(SESSION_KEY, text);
    const read = readSnapshot();
    expect(read === null ? null : 'ok').toBe(expected);
  });

  it('warns once per read of text that is not JSON', () => {
    localStorage.setItem(SESSION_KEY, 'not json');
    expect(needsRecovery()).toBe(false);
    expect(console.warn).toHaveBeenCalledTimes(1);
    expect(vi.mocked(console.warn).mock.calls[0]![0]).toBe('[session] 快照读取失败');
  });

  it.each([
    ['clean untitled tabs only', [{ id: 'a', path: null, name: 'a', content: '', dirty: false }], false, false],
    ['one saved file', [{ id: 'a', path: '/a.md', name: 'a.md', content: '', dirty: false }], false, true],
    ['an unsaved untitled tab', [{ id: 'a', path: null, name: 'a', content: 'x', dirty: true }], false, true],
    ['unsaved text at a clean end', [{ id: 'a', path: null, name: 'a', content: 'x', dirty: true }], true, false],
    ['no tabs', [], false, false],
  ])('offers recovery for %s', (_label, tabs, shuttingDown, offered) => {
    writeSnapshot(snapshot({ tabs, shuttingDown }));
    expect(needsRecovery()).toBe(offered);
  });
});

describe('restoring', () => {
  const store = () => useTabStore.getState();

  it('recreates unsaved documents with their text and reopens saved ones from disk, in order, after open tabs', async () => {
    putFile('/d/open.md', 'already open');
    putFile('/d/saved.md', 'text on disk now');
    putFile('/d/draft.md', 'disk text');
    putFile('/d/emptied.md', 'disk text of emptied');
    await store().openPath('/d/open.md');
    const opened: string[] = [];
    await restoreSession(
      snapshot({
        rootPath: '/d',
        tabs: [
          { id: '1', path: '/d/saved.md', name: 'saved.md', content: '', dirty: false },
          { id: '2', path: '/d/draft.md', name: 'draft.md', content: 'stored draft', dirty: true },
          { id: '3', path: null, name: '未命名.md', content: 'untitled draft', dirty: true },
          { id: '4', path: '/d/emptied.md', name: 'emptied.md', content: '', dirty: true },
          { id: '5', path: null, name: 'blank', content: '', dirty: false },
          { id: '6', path: '/d/missing.md', name: 'missing.md', content: '', dirty: false },
        ],
      }),
      async (path) => void opened.push(path),
    );
    expect(opened).toEqual(['/d']);
    expect(store().tabs.map(({ path, name, content, dirty }) => ({ path, name, content, dirty }))).toEqual([
      { path: '/d/open.md', name: 'open.md', content: 'already open', dirty: false },
      { path: '/d/saved.md', name: 'saved.md', content: 'text on disk now', dirty: false },
      { path: '/d/draft.md', name: 'draft.md', content: 'stored draft', dirty: true },
      { path: null, name: '未命名.md', content: 'untitled draft', dirty: true },
      { path: '/d/emptied.md', name: 'emptied.md', content: 'disk text of emptied', dirty: false },
    ]);
    expect(store().activeTab()?.path).toBe('/d/emptied.md');
  });

  it('puts stored text into the tab of a file that is already open', async () => {
    putFile('/d/a.md', 'disk');
    await store().openPath('/d/a.md');
    await restoreSession(snapshot({ tabs: [{ id: '1', path: '/d/a.md', name: 'a.md', content: 'stored', dirty: true }] }), async () => {});
    expect(store().tabs.map(({ content, dirty }) => ({ content, dirty }))).toEqual([{ content: 'stored', dirty: true }]);
  });

  it('a restored file changed on disk since the snapshot is not autosaved over, and the watcher offers the disk text', async () => {
    putFile('/d/a.md', 'at snapshot time');
    const { mtime, bytes } = disk.get('/d/a.md')!;
    putFile('/d/a.md', 'changed later');
    await restoreSession(
      snapshot({ tabs: [{ id: '1', path: '/d/a.md', name: 'a.md', content: 'stored', dirty: true, mtimeMs: mtime, size: bytes.length }] }),
      async () => {},
    );
    expect(await saveActiveDocument()).toBe(false);
    const reports: unknown[] = [];
    watcher.setPaths(['/d/a.md']);
    watcher.start((change) => reports.push(change.diskContent));
    await watcher.poll();
    watcher.stop();
    expect(reports).toEqual(['changed later']);
  });

  it('a restored file unchanged since the snapshot is autosaved with the stored text', async () => {
    putFile('/d/a.md', 'at snapshot time');
    const { mtime, bytes } = disk.get('/d/a.md')!;
    await restoreSession(
      snapshot({ tabs: [{ id: '1', path: '/d/a.md', name: 'a.md', content: 'stored', dirty: true, mtimeMs: mtime, size: bytes.length }] }),
      async () => {},
    );
    expect(await saveActiveDocument()).toBe(true);
    expect(textOf('/d/a.md')).toBe('stored');
  });
});

it('a snapshot marked at the end of a quit offers nothing', () => {
  markQuitSettled();
  flushAtUnload([tab({ content: 'x', dirty: true })], 't', null);
  expect(needsRecovery()).toBe(false);
});
