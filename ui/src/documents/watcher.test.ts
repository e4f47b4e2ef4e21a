// The watcher's polls over an in-memory disk: what it reports, what it takes as known, and how it
// and the save-time check share what a tab knows of its file.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExternalChange } from '../state/uiStore';
import { useUiStore } from '../state/uiStore';
import { disk, fakeBridge, putFile, resetDisk, textOf } from './fakeDisk';
import { saveActiveDocument } from './saving';
import { useTabStore } from './tabStore';
import { ignoreExternalChange, MAX_COMPARED_BYTES, reloadFromDisk, statFiles, watcher } from './watcher';
import { closeExternalChange, offerExternalChange } from './watcherOffers';

vi.mock('../bridge', async () => (await import('./fakeDisk')).fakeBridge);

const store = () => useTabStore.getState();
let reports: ExternalChange[] = [];
const reported = () => reports.map(({ path, diskContent }) => ({ path, diskContent }));

/** Opens `path` holding `text` and starts watching the open files. */
async function open(path: string, text: string) {
  putFile(path, text);
  await store().openPath(path);
  watcher.setPaths(store().tabs.flatMap((tab) => (tab.path ? [tab.path] : [])));
}

beforeEach(() => {
  resetDisk();
  useTabStore.setState({ tabs: [], activeId: null });
  useUiStore.setState({ externalChange: null });
  watcher.setPaths([]);
  reports = [];
  watcher.start((change) => reports.push(change));
  return () => watcher.stop();
});

describe('polls', () => {
  it.each([
    {
      label: 'a file touched without a change of text, tab clean',
      act: () => putFile('/d/a.md', 'alpha'),
      dirty: false,
      expected: [],
    },
    {
      label: 'a file changed while the tab is clean',
      act: () => putFile('/d/a.md', 'beta'),
      dirty: false,
      expected: [{ path: '/d/a.md', diskContent: 'beta' }],
    },
    {
      label: 'a file whose new text equals the tab’s unsaved text',
      act: () => putFile('/d/a.md', 'alpha'),
      dirty: true,
      expected: [{ path: '/d/a.md', diskContent: 'alpha' }],
    },
    {
      label: 'a file emptied by another program',
      act: () => putFile('/d/a.md', ''),
      dirty: false,
      expected: [{ path: '/d/a.md', diskContent: '' }],
    },
    {
      label: 'a file larger than the limit',
      act: () => putFile('/d/a.md', 'x'.repeat(MAX_COMPARED_BYTES + 1)),
      dirty: false,
      expected: [{ path: '/d/a.md', diskContent: null }],
    },
    {
      label: 'a file that vanished',
      act: () => disk.delete('/d/a.md'),
      dirty: false,
      expected: [],
    },
  ])('$label', async ({ act, dirty, expected }) => {
    await open('/d/a.md', 'alpha');
    if (dirty) store().setDirty(store().tabs[0]!.id, true);
    await watcher.poll();
    act();
    await watcher.poll();
    expect(reported()).toEqual(expected);
    await watcher.poll();
    expect(reported()).toEqual(expected); // the baseline moved: one report per change
  });

  it('reports a change made between opening and the first poll, which starts from what the tab read', async () => {
    await open('/d/a.md', 'alpha');
    putFile('/d/a.md', 'changed before the first look');
    await watcher.poll();
    expect(reported()).toEqual([{ path: '/d/a.md', diskContent: 'changed before the first look' }]);
  });

  it('takes the program’s own save as known, and reports the next change by someone else', async () => {
    await open('/d/a.md', 'alpha');
    await watcher.poll();
    store().updateContent(store().tabs[0]!.id, 'mine');
    expect(await saveActiveDocument()).toBe(true);
    await watcher.poll();
    expect(reports).toEqual([]);
    putFile('/d/a.md', 'theirs');
    await watcher.poll();
    expect(reported()).toEqual([{ path: '/d/a.md', diskContent: 'theirs' }]);
  });

  it('retries a file that could not be read at the next poll', async () => {
    await open('/d/a.md', 'alpha');
    await watcher.poll();
    putFile('/d/a.md', 'beta');
    fakeBridge.fs.readFile.mockRejectedValueOnce('EACCES');
    await watcher.poll();
    expect(reports).toEqual([]);
    await watcher.poll();
    expect(reported()).toEqual([{ path: '/d/a.md', diskContent: 'beta' }]);
  });

  it('logs a failed status query and reports nothing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await open('/d/a.md', 'alpha');
    fakeBridge.statFiles.mockRejectedValueOnce('gone');
    await watcher.poll();
    expect(warn).toHaveBeenCalledWith('[watcher] 状态查询失败', 'gone');
    expect(reports).toEqual([]);
  });

  it('statFiles maps the native names and asks nothing for no paths', async () => {
    putFile('/d/a.md', 'abc');
    fakeBridge.statFiles.mockClear();
    expect(await statFiles([])).toEqual([]);
    expect(fakeBridge.statFiles).not.toHaveBeenCalled();
    expect(await statFiles(['/d/a.md', '/d/none.md'])).toEqual([
      { path: '/d/a.md', mtimeMs: disk.get('/d/a.md')!.mtime, size: 3, exists: true },
      { path: '/d/none.md', mtimeMs: 0, size: 0, exists: false },
    ]);
  });
});

describe('answers', () => {
  it('"重新加载" puts the disk text into the tab, clean, and a later autosave writes over that version only', async () => {
    await open('/d/a.md', 'alpha');
    const id = store().tabs[0]!.id;
    store().updateContent(id, 'unsaved');
    putFile('/d/a.md', 'theirs');
    await watcher.poll();
    reloadFromDisk(reports[0]!);
    expect(store().tabs[0]).toMatchObject({ content: 'theirs', dirty: false });
    store().updateContent(id, 'theirs, edited');
    expect(await saveActiveDocument()).toBe(true);
    expect(textOf('/d/a.md')).toBe('theirs, edited');
  });

  it('"忽略" stays quiet until the program saves the file, and the save may then write over it', async () => {
    await open('/d/a.md', 'alpha');
    const id = store().tabs[0]!.id;
    store().updateContent(id, 'mine');
    putFile('/d/a.md', 'theirs');
    await watcher.poll();
    ignoreExternalChange(reports[0]!);
    expect(await saveActiveDocument()).toBe(true);
    expect(textOf('/d/a.md')).toBe('mine');
    putFile('/d/a.md', 'theirs again');
    await watcher.poll();
    await watcher.poll();
    expect(reported().map((r) => r.diskContent)).toEqual(['theirs', 'theirs again']);
  });

  it('"稍后处理" leaves the autosave held back: the other program’s text is not overwritten unseen', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await open('/d/a.md', 'alpha');
    store().updateContent(store().tabs[0]!.id, 'mine');
    putFile('/d/a.md', 'theirs');
    await watcher.poll();
    expect(await saveActiveDocument()).toBe(false);
    expect(textOf('/d/a.md')).toBe('theirs');
  });

  it('a change waits while another is shown, and one of a closed file is dropped', async () => {
    const change = (path: string, diskContent: string) => ({ path, diskContent });
    await open('/d/a.md', 'a');
    await open('/d/b.md', 'b');
    await open('/d/c.md', 'c');
    offerExternalChange(change('/d/a.md', 'a1'));
    offerExternalChange(change('/d/b.md', 'b1'));
    offerExternalChange(change('/d/c.md', 'c1'));
    offerExternalChange(change('/d/b.md', 'b2'));
    expect(useUiStore.getState().externalChange).toEqual(change('/d/a.md', 'a1'));
    store().closeByPath('/d/c.md');
    closeExternalChange();
    expect(useUiStore.getState().externalChange).toEqual(change('/d/b.md', 'b2'));
    closeExternalChange();
    expect(useUiStore.getState().externalChange).toBeNull();
  });
});
