import { beforeEach, describe, expect, it, vi } from 'vitest';
import { disk, fakeBridge, putFile, resetDisk, textOf } from './fakeDisk';
import { conflictCopyPath, listDir, uniqueName, writeText, writeWithConflictGuard } from './fileAccess';
import { baseName, dirName, filterMarkdownPaths, isMarkdownFile, joinPath } from './paths';
import { useRecentStore } from './recentStore';

vi.mock('../bridge', async () => (await import('./fakeDisk')).fakeBridge);

beforeEach(resetDisk);

describe('paths', () => {
  it.each([
    ['/w/a\\b', 'c.md', '/w/a\\b/c.md'],
    ['/home/u/', 'a.md', '/home/u/a.md'],
    ['/home/u', 'a.md', '/home/u/a.md'],
  ])('joinPath(%j, %j) is %j', (folder, name, joined) => expect(joinPath(folder, name)).toBe(joined));

  it.each([
    ['/home/u/a.md', 'a.md', '/home/u'],
    ['/w/a\\b.md', 'a\\b.md', '/w'],
    ['a.md', 'a.md', 'a.md'],
  ])('%j has the base name %j and the folder %j', (path, base, dir) => {
    expect(baseName(path)).toBe(base);
    expect(dirName(path)).toBe(dir);
  });

  it.each([
    ['notes.MD', true],
    ['a.txt', true],
    ['a.png', false],
    ['README', false],
  ])('isMarkdownFile(%j) is %s', (name, yes) => expect(isMarkdownFile(name)).toBe(yes));

  it('filterMarkdownPaths keeps Markdown paths once, the first spelling winning', () => {
    expect(filterMarkdownPaths(['A.MD', 'a.md', 'b.txt', 'c.png', '', 7])).toEqual(['A.MD', 'b.txt']);
  });
});

describe('files', () => {
  it('writeText creates the missing folder and writes UTF-8 without a mark', async () => {
    await writeText('/new/folder/a.md', '中');
    expect(fakeBridge.fs.mkdir).toHaveBeenCalledWith('/new/folder', { recursive: true });
    expect([...disk.get('/new/folder/a.md')!.bytes]).toEqual([0xe4, 0xb8, 0xad]);
  });

  it('uniqueName skips the names already taken', async () => {
    putFile('/d/未命名.md', '');
    putFile('/d/未命名 (2).md', '');
    expect(await uniqueName('/d', '未命名', 'md')).toBe('未命名 (3).md');
  });

  it.each([
    ['/d/notes.md', '/d/notes (冲突 2025-05-03 09-05).md'],
    ['/d/notes.MD', '/d/notes (冲突 2025-05-03 09-05).md'],
    ['/d/notes.markdown', '/d/notes (冲突 2025-05-03 09-05).markdown'],
    ['/d/notes', '/d/notes (冲突 2025-05-03 09-05)'],
  ])('the conflict copy of %j is %j', (path, copy) => {
    expect(conflictCopyPath(path, new Date(2025, 4, 3, 9, 5))).toBe(copy);
  });

  it('the conflict guard leaves a file with the same decoded text untouched', async () => {
    putFile('/d/g.md', new Uint8Array([0xd6, 0xd0])); // 中 in GBK
    expect(await writeWithConflictGuard('/d/g.md', '中')).toBe(false);
    expect([...disk.get('/d/g.md')!.bytes]).toEqual([0xd6, 0xd0]);
  });

  it('the conflict guard keeps a differing file as a copy that replaces nothing', async () => {
    vi.useFakeTimers({ now: new Date(2025, 4, 3, 9, 5), toFake: ['Date'] });
    try {
      putFile('/d/a.md', 'theirs');
      putFile('/d/a (冲突 2025-05-03 09-05).md', 'an older copy');
      expect(await writeWithConflictGuard('/d/a.md', 'mine')).toBe(true);
      expect(textOf('/d/a.md')).toBe('mine');
      expect(textOf('/d/a (冲突 2025-05-03 09-05).md')).toBe('an older copy');
      expect(textOf('/d/a (冲突 2025-05-03 09-05)-1.md')).toBe('theirs');
    } finally {
      vi.useRealTimers();
    }
  });

  it('listDir hides dot entries and tool folders, folders first, numbers in order', async () => {
    fakeBridge.fs.readDir.mockResolvedValueOnce(
      [
        ['10.md', false],
        ['2.md', false],
        ['.hidden.md', false],
        ['node_modules', true],
        ['build', false],
        ['notes', true],
        ['.git', true],
      ].map(([name, isDirectory]) => ({ name, isDirectory, isFile: !isDirectory, isSymlink: false })) as never,
    );
    expect(await listDir('/w')).toEqual([
      { name: 'notes', path: '/w/notes', isDir: true, children: [] },
      { name: '2.md', path: '/w/2.md', isDir: false },
      { name: '10.md', path: '/w/10.md', isDir: false },
      { name: 'build', path: '/w/build', isDir: false },
    ]);
  });
});

describe('recent files', () => {
  beforeEach(() => useRecentStore.setState({ files: [], folders: [] }));
  const paths = () => useRecentStore.getState().files.map((entry) => entry.path);

  it('one entry per path as written (letter case makes two files), newest first, at most 20', () => {
    const { addFile } = useRecentStore.getState();
    addFile('/Notes/A.md');
    addFile('/notes/a.md');
    addFile('/notes/a.md');
    expect(paths()).toEqual(['/notes/a.md', '/Notes/A.md']);
    for (let i = 0; i < 21; i++) addFile(`/d/${i}.md`);
    expect(paths()).toHaveLength(20);
    expect(paths()[0]).toBe('/d/20.md');
    expect(paths()).not.toContain('/notes/a.md');
  });

  it('an older stored record keeps the first of repeated entries and both of two that differ in letter case', async () => {
    localStorage.setItem(
      'zuvra-markdown-recent',
      JSON.stringify({
        version: 1,
        state: {
          files: [
            { path: '/d/A.md', name: 'A.md', at: 3 },
            { path: '/d/a.md', name: 'a.md', at: 2 },
            { path: '/d/A.md', name: 'A.md', at: 1 },
          ],
        },
      }),
    );
    await useRecentStore.persist.rehydrate();
    expect(paths()).toEqual(['/d/A.md', '/d/a.md']);
    expect(JSON.parse(localStorage.getItem('zuvra-markdown-recent')!).version).toBe(2);
  });
});
