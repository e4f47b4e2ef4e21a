import { beforeEach, describe, expect, it, vi } from 'vitest';
import { putFile, resetDisk } from '../documents/fakeDisk';
import { useFileStore } from '../documents/fileStore';
import { useRecentStore } from '../documents/recentStore';
import { useTabStore } from '../documents/tabStore';
import { useCloudStore } from './cloudStore';
import { cloud, fakeCloudCommands as service, keyOf, putDoc, resetCloud } from './fakeCloudService';
import { filesInCloud, uploadCurrentDocument, uploadRecentFile, uploadTabToCloud } from './uploadGuardEntries';

vi.mock('../bridge', async () => (await import('../documents/fakeDisk')).fakeBridge);
vi.mock('./invokeCloud', async (original) => (await import('./fakeCloudService')).fakeInvokeCloud(original));

const store = () => useCloudStore.getState();
const PROFILE = { sub: 'u', name: 'u', email: null, picture: null };

beforeEach(() => {
  resetDisk();
  resetCloud();
  vi.clearAllMocks();
  useTabStore.setState({ tabs: [], activeId: null });
  useFileStore.setState({ rootPath: null });
  useCloudStore.setState({ error: null, notice: null, docs: [], profile: PROFILE as never });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('uploadCurrentDocument', () => {
  it.each([
    ['inside the workspace: its relative path, overwriting', '/ws', 'notes/plan.md', '云端已是最新，无需上传', 'mine'],
    ['outside: its file name, numbered when taken', '/elsewhere', 'plan (2).md', '云端已有同名文档，已存为新文档「plan (2)」', 'theirs'],
  ])('%s', async (_what, root, relPath, notice, left) => {
    putDoc('notes/plan.md', 'theirs');
    putDoc('plan.md', 'theirs');
    if (root === '/ws') putDoc('notes/plan.md', 'mine');
    await uploadCurrentDocument({ path: '/ws/notes/plan.md', name: 'plan.md', content: 'mine' }, root);
    expect(service.cloudUploadDoc).toHaveBeenLastCalledWith(relPath, relPath === 'notes/plan.md' ? 'plan' : 'plan (2)', 'mine', root, '/ws/notes', undefined);
    expect(store().notice).toBe(notice);
    expect(cloud.docs.get(keyOf(root === '/ws' ? 'notes/plan.md' : 'plan.md'))?.content).toBe(left);
  });

  it('a tab of a cloud document goes up to its own document, not to a copy named after its file', async () => {
    const key = putDoc('工作/plan.md', 'old');
    await store().refreshDocs();
    await uploadCurrentDocument({ path: '/cache/工作/plan.md', name: 'plan.md', content: 'new', cloudDocKey: key }, null);
    expect(cloud.docs.get(key)?.content).toBe('new');
    expect(cloud.docs.size).toBe(1);
    expect(store().notice).toBe('已上传到云文档：plan.md');
  });

  it('says how many linked images the upload had to leave out', async () => {
    service.cloudUploadDoc.mockResolvedValueOnce({ doc_key: keyOf('plan.md'), rev: 1, unchanged: false, skipped_images: 2 });
    await uploadCurrentDocument({ path: '/ws/plan.md', name: 'plan.md', content: '![a](a.png) ![b](b.png)' }, '/ws');
    expect(store().notice).toBe('已上传到云文档：plan.md · 2 张图片未能上传，已跳过');
  });

  it('a refusing cloud copy fetch fails the upload with its text and writes nothing', async () => {
    cloud.downloadFailure = '服务端返回 429';
    await uploadCurrentDocument({ path: '/a/plan.md', name: 'plan.md', content: 'x' }, null);
    expect(store().error).toBe('上传失败：服务端返回 429');
    expect(service.cloudUploadDoc).not.toHaveBeenCalled();
  });

  it('a tab without a path is refused before any request', async () => {
    await uploadCurrentDocument({ path: null, name: '未命名.md', content: 'x' }, null);
    expect(store().error).toBe('文档尚未保存，无法上传');
    expect(service.cloudDocKey).not.toHaveBeenCalled();
  });
});

describe('tab bar and recent list', () => {
  it('a numbered upload renames the local file, its tab and its recent entry; a taken local name only logs', async () => {
    putDoc('plan.md', 'theirs');
    putFile('/a/plan.md', 'mine');
    await useTabStore.getState().openPath('/a/plan.md');
    const { fakeBridge } = await import('../documents/fakeDisk');
    await uploadTabToCloud(useTabStore.getState().activeId!);
    expect(fakeBridge.fs.rename).toHaveBeenCalledWith('/a/plan.md', '/a/plan (2).md');
    expect(useTabStore.getState().activeTab()).toMatchObject({ path: '/a/plan (2).md', name: 'plan (2).md' });
    expect(useRecentStore.getState().files[0]?.path).toBe('/a/plan (2).md');
    expect(store().notice).toBe('云端已有同名文档，本地已重命名为「plan (2)」并上传');

    putFile('/b/plan.md', 'again mine');
    putFile('/b/plan (3).md', 'occupied');
    putDoc('plan (2).md', 'taken');
    await uploadRecentFile('/b/plan.md', 'plan.md');
    expect(fakeBridge.fs.rename).toHaveBeenCalledOnce();
    expect(console.warn).toHaveBeenCalledWith('[uploadGuard] 本地重命名失败，云端将使用新名字', expect.any(Error));
    expect(cloud.docs.get(keyOf('plan (3).md'))?.content).toBe('again mine');
    expect(store().notice).toBe('云端已有同名文档，本地已重命名为「plan (3).md」并上传');
  });

  it('a cloud tab goes up from the tab bar to its own document, its images looked for beside the cache copy', async () => {
    const key = putDoc('工作/plan.md', 'old');
    await store().refreshDocs();
    putFile('/cache/工作/plan.md', 'old');
    await useTabStore.getState().openCloudTab('/cache/工作/plan.md', 'plan.md', 'old', key);
    useTabStore.getState().updateContent(useTabStore.getState().activeId!, 'new');
    await uploadTabToCloud(useTabStore.getState().activeId!);
    expect(service.cloudUploadDoc).toHaveBeenCalledWith('工作/plan.md', 'plan', 'new', null, '/cache/工作', undefined);
    expect([...cloud.docs.keys()]).toEqual([key]);
  });

  // The image list is made from the document's own folder, whatever the workspace, so an update of
  // the cloud copy never leaves other devices without its images.
  it.each([
    ['the tab bar, no workspace', null, () => uploadTabToCloud(useTabStore.getState().activeId!)],
    ['the tab bar, a workspace elsewhere', '/ws', () => uploadTabToCloud(useTabStore.getState().activeId!)],
    ['the recent list', null, () => uploadRecentFile('/a/plan.md', 'plan.md')],
  ])('an upload from %s looks for the images in the file’s folder', async (_where, root, run) => {
    useFileStore.setState({ rootPath: root });
    putDoc('plan.md', '![s](img/s.png)', [{ ref_path: 'img/s.png', sha256: 'a'.repeat(64) }]);
    putFile('/a/plan.md', '![s](img/s.png)');
    await useTabStore.getState().openPath('/a/plan.md');
    await run();
    expect(service.cloudUploadDoc).toHaveBeenCalledOnce();
    const [relPath, , , workspaceRoot, docDir] = service.cloudUploadDoc.mock.calls[0]!;
    expect([relPath, workspaceRoot, docDir]).toEqual(['plan.md', root, '/a']);
  });

  it('an untitled tab is refused in the tab bar', async () => {
    useTabStore.getState().newTab();
    await uploadTabToCloud(useTabStore.getState().activeId!);
    expect(store().error).toBe('请先保存文档再上传（未保存的新文件没有路径身份）');
  });

  it('a recent file counts as in the cloud only when its key is listed with the hash of its text', async () => {
    putDoc('same.md', 'same');
    putDoc('changed.md', 'cloud');
    await store().refreshDocs();
    putFile('/a/same.md', 'same');
    putFile('/a/changed.md', 'local');
    putFile('/a/absent.md', 'x');
    const entries = ['same', 'changed', 'absent', 'unreadable'].map((n) => ({ path: `/a/${n}.md`, name: `${n}.md` }));
    expect([...(await filesInCloud(entries))]).toEqual(['/a/same.md']);
    useCloudStore.setState({ profile: null });
    expect((await filesInCloud(entries)).size).toBe(0);
  });
});
