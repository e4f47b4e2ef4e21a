// The workspace tree and its file operations against a real temporary folder.
import { existsSync, linkSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useUiStore } from '../state/uiStore';
import { listDir } from './fileAccess';
import {
  createEntry,
  deleteFromTree,
  moveInto,
  openRecentFile,
  openRecentFolder,
  renameAsking,
  renameEntry,
  renameRecentFile,
} from './fileOps';
import { answers, freshRoot } from './fileOpsTestDisk';
import { useFileStore } from './fileStore';
import { useRecentStore } from './recentStore';
import { useTabStore } from './tabStore';

vi.mock('../bridge', async () => (await import('./fileOpsTestDisk')).diskBridge);

let root = '';
const put = (relative: string, text = '') => {
  const path = join(root, relative);
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, text);
  return path;
};
const at = (relative: string) => join(root, relative);
const read = (relative: string) => readFileSync(at(relative), 'utf8');
const tabPaths = () => useTabStore.getState().tabs.map((tab) => tab.path);

beforeEach(() => {
  root = freshRoot();
  useTabStore.setState({ tabs: [], activeId: null });
  useRecentStore.setState({ files: [], folders: [] });
  useFileStore.getState().closeWorkspace();
  useUiStore.setState({ closeTabRequest: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('listing a folder', () => {
  it('puts folders first in natural order and leaves out hidden entries and tool folders', async () => {
    for (const name of ['b.md', 'a10.md', 'a2.md', '.hidden.md', 'Z.txt', 'pic.png']) put(name);
    for (const name of ['notes', 'node_modules', '.git', 'dist', 'build', 'target', '.cache', '.vscode', 'assets']) {
      mkdirSync(at(name));
    }
    put('build.md');
    const names = (await listDir(root)).map((node) => `${node.isDir ? 'd' : 'f'}:${node.name}`);
    expect(names).toEqual(['d:assets', 'd:notes', 'f:a2.md', 'f:a10.md', 'f:b.md', 'f:build.md', 'f:pic.png', 'f:Z.txt']);
  });

  it('names that differ only in letter case are two entries', async () => {
    put('Readme.md', 'one');
    put('readme.md', 'two');
    expect((await listDir(root)).map((node) => node.name).sort()).toEqual(['Readme.md', 'readme.md']);
  });

  it('a backslash is part of a name: a folder called a\\b lists its own files', async () => {
    put('a\\b/c.md', 'c');
    await useFileStore.getState().openFolder(root);
    await useFileStore.getState().toggleDir(at('a\\b'));
    const [folder] = useFileStore.getState().tree;
    expect(folder).toMatchObject({ name: 'a\\b', path: at('a\\b') });
    expect(folder?.children).toEqual([{ name: 'c.md', path: at('a\\b/c.md'), isDir: false }]);
  });
});

describe('creating', () => {
  beforeEach(async () => {
    await useFileStore.getState().openFolder(root);
  });

  it('a typed name without a dot becomes a free .md name, each opened in its own tab', async () => {
    await createEntry(root, ' 笔记 ', 'file');
    await createEntry(root, '笔记', 'file');
    expect(existsSync(at('笔记.md')) && existsSync(at('笔记 (2).md'))).toBe(true);
    expect(tabPaths()).toEqual([at('笔记.md'), at('笔记 (2).md')]);
    expect(answers.asked).toEqual([]);
  });

  it('two creations started together take two names', async () => {
    await Promise.all([createEntry(root, '笔记', 'file'), createEntry(root, '笔记', 'file')]);
    expect(tabPaths()).toEqual([at('笔记.md'), at('笔记 (2).md')]);
  });

  it('never overwrites an existing file or folder', async () => {
    put('a.txt', 'kept');
    mkdirSync(at('sub'));
    put('sub/inner.md', 'inner');
    await createEntry(root, 'a.txt', 'file');
    await createEntry(root, 'sub', 'folder');
    expect(read('a.txt')).toBe('kept');
    expect(read('sub/inner.md')).toBe('inner');
    expect(tabPaths()).toEqual([]);
  });

  it('a file another program makes after the name was found free is not replaced', async () => {
    const { diskBridge } = await import('./fileOpsTestDisk');
    // Another program wrote the file after any look at the folder could have seen it free.
    put('race.md', 'theirs');
    const honest = diskBridge.fs.exists.getMockImplementation()!;
    diskBridge.fs.exists.mockImplementation(async () => false);
    try {
      await createEntry(root, 'race.md', 'file');
    } finally {
      diskBridge.fs.exists.mockImplementation(honest);
    }
    expect(read('race.md')).toBe('theirs');
    expect(tabPaths()).toEqual([]);
  });

  it('an open subfolder still shows its content after a file is created inside it', async () => {
    put('sub/old.md');
    await useFileStore.getState().refresh();
    await useFileStore.getState().toggleDir(at('sub'));
    await createEntry(at('sub'), 'new', 'file');
    const sub = useFileStore.getState().tree.find((node) => node.name === 'sub');
    expect(sub?.children?.map((node) => node.name)).toEqual(['new.md', 'old.md']);
  });
});

describe('renaming and moving', () => {
  it.each([
    ['the user keeps the existing file', false, 'source', 'target'],
    ['the user overwrites it', true, null, 'source'],
  ])('a different file at the target asks first: %s', async (_, overwrite, sourceLeft, targetText) => {
    put('a.md', 'source');
    put('b.md', 'target');
    answers.confirm = overwrite;
    await renameEntry(at('a.md'), 'b.md');
    expect(answers.asked).toEqual(['「b.md」已存在，覆盖它吗？']);
    expect(existsSync(at('a.md')) ? read('a.md') : null).toBe(sourceLeft);
    expect(read('b.md')).toBe(targetText);
  });

  it('an overwritten file is replaced by the rename itself: the target takes the source file', async () => {
    put('a.md', 'source');
    put('b.md', 'target');
    const inode = statSync(at('a.md')).ino;
    expect(await renameAsking(at('a.md'), at('b.md'))).toBe(true);
    expect(statSync(at('b.md')).ino).toBe(inode);
  });

  it('a second name of the same file is not taken for another file and nothing is deleted', async () => {
    put('a.md', 'only copy');
    linkSync(at('a.md'), at('same.md'));
    await renameAsking(at('a.md'), at('same.md'));
    expect(answers.asked).toEqual([]);
    expect(read('same.md')).toBe('only copy');
  });

  it('a folder replaces a folder only after the question', async () => {
    put('x/one.md', '1');
    put('y/two.md', '2');
    await renameAsking(at('x'), at('y'));
    expect(answers.asked).toHaveLength(1);
    expect(existsSync(at('y/one.md')) && !existsSync(at('y/two.md')) && !existsSync(at('x'))).toBe(true);
  });

  it('renaming a folder moves the tabs of the documents inside it, which keep their names', async () => {
    put('notes/deep/a.md', 'a');
    put('notes-other.md', 'o');
    await useTabStore.getState().openPath(at('notes/deep/a.md'));
    await useTabStore.getState().openPath(at('notes-other.md'));
    await renameEntry(at('notes'), 'renamed');
    expect(tabPaths()).toEqual([at('renamed/deep/a.md'), at('notes-other.md')]);
    expect(useTabStore.getState().tabs[0]!.name).toBe('a.md');
    expect(useFileStore.getState().selectedPath).toBe(at('renamed'));
  });

  it.each([
    ['a folder onto its own subfolder', 'f', 'f/sub'],
    ['a file onto the folder that holds it', 'f/a.md', 'f'],
  ])('dropping %s does nothing', async (_, source, target) => {
    put('f/a.md', 'a');
    mkdirSync(at('f/sub'));
    await moveInto(at(source), at(target));
    expect(existsSync(at('f/a.md')) && existsSync(at('f/sub'))).toBe(true);
    expect(answers.asked).toEqual([]);
  });

  it('a drop moves the entry into that folder only, and its tab follows', async () => {
    put('one/a.md', 'a');
    mkdirSync(at('two'));
    await useTabStore.getState().openPath(at('one/a.md'));
    await moveInto(at('one/a.md'), at('two'));
    expect(read('two/a.md')).toBe('a');
    expect(existsSync(at('one/a.md'))).toBe(false);
    expect(tabPaths()).toEqual([at('two/a.md')]);
  });

  it('a folder whose name begins with another folder\'s name is not inside it', async () => {
    put('ab/a.md', 'a');
    mkdirSync(at('a'));
    await moveInto(at('a'), at('ab'));
    expect(existsSync(at('ab/a'))).toBe(true);
  });
});

describe('deleting', () => {
  it("a folder closes its documents' tabs; an unsaved one asks and stays open on cancel", async () => {
    put('proj/a.md', 'a');
    put('proj/b.md', 'b');
    await useFileStore.getState().openFolder(root);
    const store = useTabStore.getState();
    await store.openPath(at('proj/a.md'));
    await store.openPath(at('proj/b.md'));
    store.updateContent(useTabStore.getState().tabs[0]!.id, 'unsaved words');
    const deleting = deleteFromTree(at('proj'), true);
    await vi.waitFor(() => expect(useUiStore.getState().closeTabRequest?.name).toBe('a.md'));
    expect(answers.asked).toEqual(['确定要删除「proj」吗？该目录下的全部内容都会删除。\n此操作不可撤销。']);
    expect(existsSync(at('proj'))).toBe(false);
    useUiStore.getState().resolveCloseTab('cancel');
    await deleting;
    expect(useTabStore.getState().tabs.map((tab) => tab.content)).toEqual(['unsaved words']);
  });

  it('deleting the workspace root closes the workspace', async () => {
    const folder = put('ws/a.md', 'a').replace(/\/a\.md$/, '');
    await useFileStore.getState().openFolder(folder);
    await deleteFromTree(folder, true);
    expect(useFileStore.getState()).toMatchObject({ rootPath: null, rootName: '', tree: [], selectedPath: null });
  });
});

describe('opening recent items that are gone', () => {
  it.each([
    ['"移除" drops the file', true, []],
    ['"保留" keeps it', false, ['/gone/a.md']],
  ])('%s', async (_, remove, left) => {
    useRecentStore.getState().addFile('/gone/a.md');
    answers.confirm = remove;
    await openRecentFile('/gone/a.md');
    expect(answers.asked).toEqual(['无法打开「a.md」\n\n文件可能已被移动或删除。\n要从最近列表中移除它吗？']);
    expect(useRecentStore.getState().files.map((e) => e.path)).toEqual(left);
  });

  it('a folder that is gone is offered for removal instead of becoming the workspace', async () => {
    useRecentStore.getState().addFolder('/gone/ws');
    await openRecentFolder('/gone/ws');
    expect(answers.asked).toEqual(['无法打开「ws」\n\n文件夹可能已被移动或删除。\n要从最近列表中移除它吗？']);
    expect(useRecentStore.getState().folders).toEqual([]);
    expect(useFileStore.getState().rootPath).toBeNull();
  });
});

describe('renaming a recent file', () => {
  const report = vi.fn();
  beforeEach(() => report.mockReset());

  it.each([
    ['readme', ['error', '文件名需以 .md（或支持的 Markdown 扩展名）结尾']],
    ['notes.', ['error', '文件名需以 .md（或支持的 Markdown 扩展名）结尾']],
    ['B.MD', ['notice', '已重命名为「B.MD」']],
  ])('to %s', async (answer, expected) => {
    const path = put('a.md', 'a');
    useRecentStore.getState().addFile(path);
    await renameRecentFile(path, answer, report);
    expect(report).toHaveBeenCalledWith(...expected);
  });

  it('moves the recent entry and the open tab to the new name', async () => {
    const path = put('a.md', 'a');
    await useTabStore.getState().openPath(path);
    await renameRecentFile(path, 'b.md', report);
    expect(useRecentStore.getState().files.map((e) => e.path)).toEqual([at('b.md')]);
    expect(useTabStore.getState().tabs[0]).toMatchObject({ path: at('b.md'), name: 'b.md' });
  });
});
