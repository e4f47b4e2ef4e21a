import { beforeEach, expect, it, vi } from 'vitest';
import { putFile, resetDisk, textOf } from '../documents/fakeDisk';
import { useTabStore } from '../documents/tabStore';
import { watcher } from '../documents/watcher';
import { cloudAutoSave, withUploadLocks } from './cloudAutoSave';
import { useCloudStore } from './cloudStore';
import { cloud, fakeCloudCommands, keyOf, putDoc, resetCloud } from './fakeCloudService';

vi.mock('../bridge', async () => (await import('../documents/fakeDisk')).fakeBridge);
vi.mock('./invokeCloud', async (original) => (await import('./fakeCloudService')).fakeInvokeCloud(original));
const upload = fakeCloudCommands.cloudUploadDoc;

const store = () => useTabStore.getState();
const KEY = keyOf('notes/笔记.md');

async function openCloudTab(text: string, key = KEY) {
  putFile('/cache/notes/笔记.md', 'old');
  await store().openCloudTab('/cache/notes/笔记.md', '笔记.md', 'old', key);
  store().updateContent(store().activeId!, text);
  return store().activeTab()!;
}

beforeEach(async () => {
  resetDisk();
  resetCloud();
  vi.clearAllMocks();
  useTabStore.setState({ tabs: [], activeId: null });
  putDoc('notes/笔记.md', 'old');
  await useCloudStore.getState().refreshDocs();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

it('writes the file, uploads under the listed path and the title without ".md", then marks the tab saved', async () => {
  const refresh = vi.spyOn(watcher, 'refresh');
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave(tab)).toBe(true);
  expect(textOf('/cache/notes/笔记.md')).toBe('new');
  expect(refresh).toHaveBeenCalledWith('/cache/notes/笔记.md');
  expect(upload).toHaveBeenCalledWith('notes/笔记.md', '笔记', 'new', null, '/cache/notes');
  expect(store().activeTab()?.dirty).toBe(false);
});

it('a failed upload keeps the tab unsaved, the local file already written', async () => {
  cloud.uploadFailure = '尚未登录';
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(textOf('/cache/notes/笔记.md')).toBe('new');
  expect(store().activeTab()?.dirty).toBe(true);
  expect(console.warn).toHaveBeenCalledWith('[cloudAutoSave] 上传失败，将在下次编辑停顿重试', new Error('尚未登录'));
});

it('a failing local write sends nothing', async () => {
  const tab = await openCloudTab('new');
  (await import('../documents/fakeDisk')).failingWrites.add('/cache/notes/笔记.md');
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(upload).not.toHaveBeenCalled();
  expect(store().activeTab()?.dirty).toBe(true);
});

it('a store path whose key is not the tab\'s own uploads nothing, refreshes the list quietly and keeps the tab unsaved', async () => {
  // The document is not listed (deleted elsewhere, or the list is stale): its file name gives another key.
  useCloudStore.setState({ docs: [] });
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(upload).not.toHaveBeenCalled();
  expect(store().activeTab()).toMatchObject({ dirty: true, cloudDocKey: KEY });
  expect(console.warn).toHaveBeenCalledWith('[cloudAutoSave] doc_key 漂移', KEY, keyOf('笔记.md'));
  expect(fakeCloudCommands.cloudListDocs).toHaveBeenCalled();
});

it('text typed while the upload runs stays unsaved, and the attempt refused meanwhile runs once it ends', async () => {
  let finish!: () => void;
  upload.mockImplementationOnce(async (relPath) => {
    await new Promise<void>((resolve) => (finish = resolve));
    return { doc_key: keyOf(relPath), rev: 2, unchanged: false };
  });
  const tab = await openCloudTab('first');
  const running = cloudAutoSave(tab);
  await vi.waitFor(() => expect(upload).toHaveBeenCalledOnce());
  store().updateContent(tab.id, 'second');
  expect(await cloudAutoSave(store().activeTab()!)).toBe(false);
  finish();
  expect(await running).toBe(true);
  // The tab was not marked saved with "second" in it; the refused attempt now uploads it.
  await vi.waitFor(() => expect(upload).toHaveBeenCalledTimes(2));
  expect(upload.mock.calls[1]![2]).toBe('second');
  await vi.waitFor(() => expect(store().activeTab()?.dirty).toBe(false));
  expect(textOf('/cache/notes/笔记.md')).toBe('second');
});

it('waits for a held lock of its key: nothing is written until the holder ends', async () => {
  const tab = await openCloudTab('new');
  let release!: () => void;
  const holder = withUploadLocks([KEY, 'other'], () => new Promise<void>((resolve) => (release = resolve)));
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(textOf('/cache/notes/笔记.md')).toBe('old');
  release();
  await holder;
  await vi.waitFor(() => expect(store().activeTab()?.dirty).toBe(false));
  expect(upload).toHaveBeenCalledOnce();
});

it('a tab without key or path writes nothing', async () => {
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave({ ...tab, cloudDocKey: undefined })).toBe(false);
  expect(await cloudAutoSave({ ...tab, path: null })).toBe(false);
  expect(upload).not.toHaveBeenCalled();
});
