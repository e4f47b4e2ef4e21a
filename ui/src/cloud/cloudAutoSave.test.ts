import { beforeEach, expect, it, vi } from 'vitest';
import { putFile, resetDisk, textOf } from '../documents/fakeDisk';
import { useTabStore } from '../documents/tabStore';
import { cloudAutoSave } from './cloudAutoSave';
import { useCloudStore } from './cloudStore';
import { cloudUploadDoc } from './invokeCloud';

vi.mock('../bridge', async () => (await import('../documents/fakeDisk')).fakeBridge);
vi.mock('./invokeCloud', async (original) => ({
  ...(await original<typeof import('./invokeCloud')>()),
  cloudUploadDoc: vi.fn(async () => ({ doc_key: 'key-1', rev: 1, unchanged: false })),
}));
const upload = vi.mocked(cloudUploadDoc);

const store = () => useTabStore.getState();

async function openCloudTab(text: string) {
  putFile('/cache/笔记.md', 'old');
  await store().openCloudTab('/cache/笔记.md', '笔记.md', 'old', 'key-1');
  store().updateContent(store().activeId!, text);
  return store().activeTab()!;
}

beforeEach(() => {
  resetDisk();
  upload.mockClear();
  useTabStore.setState({ tabs: [], activeId: null });
  useCloudStore.setState({ docs: [{ doc_key: 'key-1', rel_path: 'notes/笔记.md', content_sha: '' }] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

it('writes the file, uploads under the listed path and the title without ".md", then marks the tab saved', async () => {
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave(tab)).toBe(true);
  expect(textOf('/cache/笔记.md')).toBe('new');
  expect(upload).toHaveBeenCalledWith('notes/笔记.md', '笔记', 'new', null, '/cache');
  expect(store().activeTab()?.dirty).toBe(false);
});

it('a failed upload keeps the tab unsaved, the local file already written', async () => {
  upload.mockRejectedValueOnce(new Error('尚未登录'));
  const tab = await openCloudTab('new');
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(textOf('/cache/笔记.md')).toBe('new');
  expect(store().activeTab()?.dirty).toBe(true);
  expect(console.warn).toHaveBeenCalledWith('[cloudAutoSave] 上传失败，将在下次编辑停顿重试', new Error('尚未登录'));
});

it('one upload per document at a time; a tab without key or path writes nothing', async () => {
  const tab = await openCloudTab('new');
  const first = cloudAutoSave(tab);
  expect(await cloudAutoSave(tab)).toBe(false);
  expect(await first).toBe(true);
  expect(upload).toHaveBeenCalledOnce();
  expect(await cloudAutoSave({ ...tab, cloudDocKey: undefined })).toBe(false);
  expect(await cloudAutoSave({ ...tab, path: null })).toBe(false);
});
