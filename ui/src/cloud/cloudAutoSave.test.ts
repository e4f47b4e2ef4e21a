import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { putFile, resetDisk, textOf } from '../documents/fakeDisk';
import { useTabStore } from '../documents/tabStore';
import { watcher } from '../documents/watcher';
import { AUTO_UPLOAD_RETRY_MS, cloudAutoSave, withUploadLocks } from './cloudAutoSave';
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
  useCloudStore.setState({ error: null, notice: null, unsynced: [] });
});
afterEach(() => vi.useRealTimers());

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

it('a failed upload is shown once, marks the document as not in the cloud, and is tried again on a timer', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const cloudState = () => useCloudStore.getState();
  cloud.uploadFailure = '网络请求失败：connection refused';
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(cloudState()).toMatchObject({ error: '自动上传到云端失败，稍后将重试：网络请求失败：connection refused', unsynced: [KEY] });
  // The same spell of failures is not shown again, whether the next pause or the timer tries.
  const told = cloudState().told;
  expect(await cloudAutoSave(store().activeTab()!)).toBe(false);
  await vi.advanceTimersByTimeAsync(AUTO_UPLOAD_RETRY_MS);
  await vi.waitFor(() => expect(upload).toHaveBeenCalledTimes(3));
  expect(cloudState().told).toBe(told);

  cloud.uploadFailure = null;
  await vi.advanceTimersByTimeAsync(AUTO_UPLOAD_RETRY_MS);
  await vi.waitFor(() => expect(store().activeTab()?.dirty).toBe(false));
  expect(upload).toHaveBeenCalledTimes(4);
  expect(cloud.docs.get(KEY)?.content).toBe('new');
  expect(cloudState().unsynced).toEqual([]);
  // Saved: no timer is left to try again.
  await vi.advanceTimersByTimeAsync(AUTO_UPLOAD_RETRY_MS);
  expect(upload).toHaveBeenCalledTimes(4);

  // A later failure is a new spell, shown again.
  cloud.uploadFailure = '服务端返回 503';
  store().updateContent(tab.id, 'newer');
  expect(await cloudAutoSave(store().activeTab()!)).toBe(false);
  expect(cloudState().error).toBe('自动上传到云端失败，稍后将重试：服务端返回 503');
});
