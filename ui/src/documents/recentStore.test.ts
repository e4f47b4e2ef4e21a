// The recent list: its order, its limit, path identity, and the stored record.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { RECENT_STORAGE_KEY, useRecentStore } from './recentStore';

const store = () => useRecentStore.getState();
const files = () => store().files.map((e) => e.path);

beforeEach(() => {
  useRecentStore.setState({ files: [], folders: [] });
});

describe('order and limit', () => {
  it('keeps the newest 20 files first; a file opened again moves to the top with a new time', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1);
    for (let n = 1; n <= 21; n++) store().addFile(`/d/${n}.md`);
    expect(files()).toHaveLength(20);
    expect(files()[0]).toBe('/d/21.md');
    expect(files()).not.toContain('/d/1.md');
    vi.spyOn(Date, 'now').mockReturnValue(2);
    store().addFile('/d/5.md');
    expect(files().slice(0, 2)).toEqual(['/d/5.md', '/d/21.md']);
    expect(files()).toHaveLength(20);
    expect(store().files[0]).toEqual({ path: '/d/5.md', name: '5.md', at: 2 });
  });

  it.each([
    ['letter case', '/Notes/A.md', '/notes/a.md'],
    ['a backslash, which is part of a name here', '/n/a\\b.md', '/n/a/b.md'],
  ])('paths that differ in %s are two entries', (_, one, two) => {
    store().addFile(one);
    store().addFile(two);
    expect(files()).toEqual([two, one]);
  });

  it('folders are a list of their own with the same rules', () => {
    store().addFolder('/w/a');
    store().addFolder('/w/b');
    store().addFolder('/w/a');
    expect(store().folders.map((e) => e.path)).toEqual(['/w/a', '/w/b']);
    store().removeFolder('/w/b');
    expect(store().folders.map((e) => e.name)).toEqual(['a']);
  });

  it('a renamed file keeps its place and time', () => {
    store().addFile('/d/a.md');
    store().addFile('/d/b.md');
    const at = store().files[1]!.at;
    store().renameFile('/d/a.md', '/d/c.md');
    expect(store().files[1]).toEqual({ path: '/d/c.md', name: 'c.md', at });
  });
});

describe('the stored record', () => {
  it('is written under its key as version 2 after every change', () => {
    store().addFile('/d/a.md');
    const record = JSON.parse(localStorage.getItem(RECENT_STORAGE_KEY)!);
    expect(record.version).toBe(2);
    expect(record.state.files.map((e: { path: string }) => e.path)).toEqual(['/d/a.md']);
    expect(record.state.folders).toEqual([]);
  });

  it('an older record drops repeats and is cut to 20', async () => {
    const entry = (path: string) => ({ path, name: path, at: 1 });
    const many = Array.from({ length: 25 }, (_, n) => entry(`/f/${n}.md`));
    localStorage.setItem(
      RECENT_STORAGE_KEY,
      JSON.stringify({ version: 1, state: { files: [entry('/x/A.md'), entry('/x/A.md'), entry('/x/a.md'), ...many] } }),
    );
    await useRecentStore.persist.rehydrate();
    expect(files().slice(0, 3)).toEqual(['/x/A.md', '/x/a.md', '/f/0.md']);
    expect(files()).toHaveLength(20);
    expect(store().folders).toEqual([]);
  });
});
