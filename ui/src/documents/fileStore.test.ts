// The workspace store over a real temporary folder: listings, open folders across refreshes, and
// answers that arrive late.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, expect, it, vi } from 'vitest';
import { diskBridge, freshRoot } from './fileOpsTestDisk';
import { useFileStore } from './fileStore';

vi.mock('../bridge', async () => (await import('./fileOpsTestDisk')).diskBridge);

let root = '';
const put = (relative: string) => {
  const path = join(root, relative);
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, '');
};
const names = (nodes = useFileStore.getState().tree): unknown[] =>
  nodes.map((node) => (node.children?.length ? [node.name, names(node.children)] : node.name));

beforeEach(() => {
  root = freshRoot();
  useFileStore.getState().closeWorkspace();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

it('a refresh lists open folders again and leaves closed ones unlisted', async () => {
  put('open/a.md');
  put('closed/b.md');
  const store = useFileStore.getState();
  await store.openFolder(root);
  await store.toggleDir(join(root, 'open'));
  await store.toggleDir(join(root, 'closed'));
  await store.toggleDir(join(root, 'closed'));
  put('open/new.md');
  rmSync(join(root, 'closed/b.md'));
  await store.refresh();
  expect(names()).toEqual(['closed', ['open', ['a.md', 'new.md']]]);
});

it('a folder that cannot be read keeps the root and shows nothing', async () => {
  await useFileStore.getState().openFolder(join(root, 'missing'));
  expect(useFileStore.getState()).toMatchObject({ rootPath: join(root, 'missing'), rootName: 'missing', tree: [], loading: false });
});

it('the listing of a folder opened earlier never replaces the one opened after it', async () => {
  put('first/one.md');
  put('second/two.md');
  let release: () => void = () => {};
  const slow = new Promise<void>((resolve) => (release = resolve));
  const readDir = diskBridge.fs.readDir.getMockImplementation()!;
  diskBridge.fs.readDir.mockImplementationOnce(async (path: string) => {
    await slow;
    return readDir(path);
  });
  const first = useFileStore.getState().openFolder(join(root, 'first'));
  await useFileStore.getState().openFolder(join(root, 'second'));
  release();
  await first;
  expect(useFileStore.getState().rootName).toBe('second');
  expect(names()).toEqual(['two.md']);
});
