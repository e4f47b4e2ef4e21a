import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CloudQuota } from '../bridge';
import { dialogAnswers, disk, fakeBridge, putFile, resetDisk, textOf } from '../documents/fakeDisk';
import { useFileStore } from '../documents/fileStore';
import { useTabStore } from '../documents/tabStore';
import { watcher } from '../documents/watcher';
import { withUploadLocks } from './cloudAutoSave';
import {
  cachePathOf,
  createCloudDir,
  deleteCloudDoc,
  moveCloudDoc,
  openCloudDoc,
  renameCloudDoc,
  saveCloudDocToLocal,
  uploadFileToCloud,
  type PanelState,
} from './cloudDocActions';
import { useCloudStore } from './cloudStore';
import { cloud, fakeCloudCommands as service, keyOf, putDoc, resetCloud } from './fakeCloudService';

vi.mock('../bridge', async () => (await import('../documents/fakeDisk')).fakeBridge);
vi.mock('./invokeCloud', async (original) => (await import('./fakeCloudService')).fakeInvokeCloud(original));

const tabs = () => useTabStore.getState().tabs;
const store = () => useCloudStore.getState();

function panelState() {
  let pulling: string | null = null;
  let dirs: string[] = [];
  const seen = { quota: null as CloudQuota | null, saving: [] as boolean[] };
  const panel: PanelState = {
    pulling: () => pulling,
    setPulling: (key) => (pulling = key),
    setSaving: (value) => seen.saving.push(value),
    dirs: () => dirs,
    setDirs: (next) => (dirs = next),
    setQuota: (quota) => (seen.quota = quota),
    refreshQuota: async () => {},
  };
  return { panel, seen };
}

beforeEach(async () => {
  resetDisk();
  resetCloud();
  vi.clearAllMocks();
  localStorage.clear();
  useTabStore.setState({ tabs: [], activeId: null });
  useFileStore.setState({ rootPath: null });
  useCloudStore.setState({ error: null, notice: null, docs: [] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

it.each([
  ['notes/plan.md', 'plan', '/c/notes/plan.md'],
  ['', 'plan', '/c/plan.md'],
  ['../../etc/x.md', 'x', '/c/etc/x.md'],
  ['a/..', 'T', '/c/a/T.md'],
  ['a\\b//c.md', 'c', '/c/a/b/c.md'],
  // A title stands for a file name only by its last piece.
  ['a/..', '../../home/u/notes/b', '/c/a/b.md'],
  ['', '../../x', '/c/x.md'],
  ['..', '/etc/passwd', '/c/passwd.md'],
  ['.', 'a\\..\\..\\y', '/c/y.md'],
])('the cache copy of "%s" titled "%s" lies at %s, never outside the cache', (rel, title, file) => {
  expect(cachePathOf('/c', title, rel).file).toBe(file);
});

describe('openCloudDoc', () => {
  it('writes the cache copy, opens a linked tab, and places the images beside it with the cache as workspace', async () => {
    const key = putDoc('notes/plan.md', '# Plan\n![a](img/a.png)', [{ ref_path: 'img/a.png', sha256: 'f'.repeat(64) }]);
    const { panel } = panelState();
    await openCloudDoc(key, 'plan', 'notes/plan.md', panel);
    expect(textOf('/data/cloud-docs/notes/plan.md')).toBe('# Plan\n![a](img/a.png)');
    expect(tabs()).toMatchObject([{ path: '/data/cloud-docs/notes/plan.md', name: 'plan.md', cloudDocKey: key, dirty: false }]);
    expect(service.cloudDownloadDoc).toHaveBeenLastCalledWith(key, '/data/cloud-docs/notes/plan.md', '/data/cloud-docs');
    expect(store().notice).toBe('已从云端打开：plan.md');
    expect(panel.pulling()).toBeNull();
  });

  // A tab of the cache copy, open before the cloud copy changed: [what, typed text or none, cloud text,
  // the tab afterwards, the file afterwards, the texts of the conflict copies, whether the user is told
  // where the cloud text went].
  it.each([
    ['a clean tab takes the newer cloud text', null, 'newer', { content: 'newer', dirty: false }, 'saved text', 'newer', ['saved text'], false],
    ['a clean tab of the same text stays as it is', null, 'saved text', { content: 'saved text', dirty: false }, 'saved text', 'saved text', [], false],
    ['unsaved edits stay, the newer cloud text is kept beside them', 'typed', 'newer', { content: 'typed', dirty: true }, 'saved text', 'saved text', ['newer'], true],
    ['unsaved edits over the same cloud text need no copy', 'typed', 'saved text', { content: 'typed', dirty: true }, 'saved text', 'saved text', [], false],
  ])('%s', async (_case, typed, cloudText, tab, before, after, copyTexts, told) => {
    const key = putDoc('plan.md', cloudText);
    putFile('/data/cloud-docs/plan.md', before);
    await useTabStore.getState().openCloudTab('/data/cloud-docs/plan.md', 'plan.md', before, key);
    if (typed !== null) useTabStore.getState().updateContent(tabs()[0]!.id, typed);
    await openCloudDoc(key, 'plan', 'plan.md', panelState().panel);
    expect(tabs()).toHaveLength(1);
    expect(tabs()[0]).toMatchObject(tab);
    expect(textOf('/data/cloud-docs/plan.md')).toBe(after);
    const copies = [...disk.keys()].filter((path) => path.includes('冲突'));
    expect(copies.map((copy) => textOf(copy))).toEqual(copyTexts);
    if (told) expect(store().error).toBe(`云端版本与未保存的修改不同，已另存为：${copies[0]}`);
    else expect(store().notice).toBe('已从云端打开：plan.md');
  });

  it('a differing cache copy on disk is kept as a conflict copy, and the watcher is told of the write', async () => {
    const key = putDoc('plan.md', 'cloud text');
    putFile('/data/cloud-docs/plan.md', 'older local text');
    const refresh = vi.spyOn(watcher, 'refresh');
    await openCloudDoc(key, 'plan', 'plan.md', panelState().panel);
    expect(textOf('/data/cloud-docs/plan.md')).toBe('cloud text');
    const copies = [...disk.keys()].filter((path) => path.includes('冲突'));
    expect(copies).toHaveLength(1);
    expect(textOf(copies[0]!)).toBe('older local text');
    expect(refresh).toHaveBeenCalledWith('/data/cloud-docs/plan.md');
  });

  it('a place the native side refuses writes nothing and opens nothing', async () => {
    const key = putDoc('bad.md', 'cloud text');
    service.cloudDownloadDoc.mockRejectedValueOnce(
      new Error('Error: 网络请求失败：云文档的名称无法用作本地文件名，未写入任何文件'),
    );
    await openCloudDoc(key, 'bad\u0001', 'bad\u0001.md', panelState().panel);
    expect(service.cloudDownloadDoc).toHaveBeenCalledWith(key, '/data/cloud-docs/bad\u0001.md', '/data/cloud-docs');
    expect(store().error).toBe('网络请求失败：云文档的名称无法用作本地文件名，未写入任何文件');
    expect([...disk.keys()]).toEqual([]);
    expect(tabs()).toEqual([]);
  });

  it('a failed download shows the raw failure and opens nothing; a second open while one runs is ignored', async () => {
    cloud.downloadFailure = 'Error: 网络请求失败：timed out';
    const { panel } = panelState();
    await openCloudDoc('k', 'plan', '', panel);
    expect(store().error).toBe('网络请求失败：timed out');
    expect(tabs()).toEqual([]);
    panel.setPulling('other');
    cloud.downloadFailure = null;
    await openCloudDoc(putDoc('a.md', 'x'), 'a', 'a.md', panel);
    expect(service.cloudDownloadDoc).toHaveBeenCalledOnce();
  });
});

describe('saveCloudDocToLocal', () => {
  it('into the workspace: where it would lie there, images placed from the workspace, a conflict copy kept', async () => {
    useFileStore.setState({ rootPath: '/ws' });
    const key = putDoc('notes/plan.md', 'cloud', [{ ref_path: 'a.png', sha256: 'a'.repeat(64) }]);
    putFile('/ws/notes/plan.md', 'local');
    await saveCloudDocToLocal(key, 'plan', panelState().panel);
    expect(service.cloudDownloadDoc).toHaveBeenLastCalledWith(key, '/ws/notes/plan.md', '/ws');
    expect(textOf('/ws/notes/plan.md')).toBe('cloud');
    expect(store().notice).toBe('「plan」已保存（原文件保留为冲突副本）：/ws/notes/plan.md，图片 1 张已同步');
    expect(tabs()[0]?.path).toBe('/ws/notes/plan.md');
  });

  it('without a workspace a cancelled dialog writes and shows nothing', async () => {
    const key = putDoc('plan.md', 'cloud');
    const { panel, seen } = panelState();
    await saveCloudDocToLocal(key, 'plan', panel);
    expect(fakeBridge.dialog.save).toHaveBeenCalled();
    expect(disk.size).toBe(0);
    expect(store()).toMatchObject({ notice: null, error: null });
    expect(seen.saving).toEqual([true, false]);
  });
});

describe('move and rename', () => {
  beforeEach(async () => {
    putDoc('plan.md', 'text', [{ ref_path: 'a.png', sha256: 'a'.repeat(64) }]);
    await store().refreshDocs();
  });

  it('a move writes the new path with the old image references, deletes the old key and relinks the tab', async () => {
    await useTabStore.getState().openCloudTab('/data/cloud-docs/plan.md', 'plan.md', 'text', keyOf('plan.md'));
    await moveCloudDoc(keyOf('plan.md'), '工作');
    expect(service.cloudUploadDoc).toHaveBeenCalledWith('工作/plan.md', 'plan', 'text', null, null, [
      { ref_path: 'a.png', sha256: 'a'.repeat(64) },
    ]);
    expect([...cloud.docs.keys()]).toEqual([keyOf('工作/plan.md')]);
    expect(tabs()[0]).toMatchObject({ cloudDocKey: keyOf('工作/plan.md'), path: '/data/cloud-docs/plan.md' });
    expect(store().notice).toBe('已移动到「工作」：plan');
  });

  it('a move onto a listed document asks first; declining changes nothing', async () => {
    putDoc('工作/plan.md', 'other');
    await store().refreshDocs();
    dialogAnswers.confirm = false;
    await moveCloudDoc(keyOf('plan.md'), '工作');
    expect(dialogAnswers.asked[0]).toContain('目录「工作」里已有同名文档「plan」');
    expect(service.cloudUploadDoc).not.toHaveBeenCalled();
    expect(cloud.docs.size).toBe(2);
  });

  it('a rename that only changes letter case keeps the document (same key: nothing deleted)', async () => {
    await renameCloudDoc(keyOf('plan.md'), 'plan', 'plan.md', 'PLAN');
    expect(service.cloudDeleteDoc).not.toHaveBeenCalled();
    expect(service.cloudUploadDoc).toHaveBeenCalledWith('PLAN.md', 'PLAN', 'text', null, null, expect.any(Array));
    expect(cloud.docs.get(keyOf('plan.md'))).toMatchObject({ content: 'text' });
    expect(store().notice).toBe('已重命名为「PLAN」');
  });

  it('a rename to the current name does nothing; a typed ".md" is kept as part of the name', async () => {
    await renameCloudDoc(keyOf('plan.md'), 'plan', 'plan.md', ' plan ');
    expect(service.cloudUploadDoc).not.toHaveBeenCalled();
    await renameCloudDoc(keyOf('plan.md'), 'plan', 'plan.md', 'new.md');
    expect(cloud.docs.has(keyOf('new.md.md'))).toBe(true);
  });

  it('a move waits for a running upload of either key', async () => {
    let release!: () => void;
    const held = withUploadLocks([keyOf('工作/plan.md')], () => new Promise<void>((resolve) => (release = resolve)));
    const moving = moveCloudDoc(keyOf('plan.md'), '工作');
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(service.cloudDownloadDoc).not.toHaveBeenCalled();
    release();
    await held;
    await moving;
    expect(cloud.docs.has(keyOf('工作/plan.md'))).toBe(true);
  });

  it('a failed upload during a move reports it and deletes nothing', async () => {
    cloud.uploadFailure = '服务端返回 500';
    await moveCloudDoc(keyOf('plan.md'), '工作');
    expect(store().error).toBe('移动失败：服务端返回 500');
    expect(cloud.docs.has(keyOf('plan.md'))).toBe(true);
  });
});

it('deleting a document unlinks its tabs', async () => {
  const key = putDoc('plan.md', 'text');
  await useTabStore.getState().openCloudTab('/data/cloud-docs/plan.md', 'plan.md', 'text', key);
  await deleteCloudDoc(key, 'plan');
  expect(cloud.docs.size).toBe(0);
  expect(tabs()[0]?.cloudDocKey).toBeUndefined();
  expect(store().notice).toBe('已从云端删除：plan');
});

describe('uploadFileToCloud', () => {
  it('into a named folder never replaces a different document of that name', async () => {
    putDoc('工作/plan.md', 'theirs');
    putFile('/home/u/plan.md', 'mine');
    fakeBridge.dialog.open.mockResolvedValueOnce('/home/u/plan.md' as never);
    await uploadFileToCloud('工作', panelState().panel);
    expect(cloud.docs.get(keyOf('工作/plan.md'))?.content).toBe('theirs');
    expect(cloud.docs.get(keyOf('工作/plan (2).md'))?.content).toBe('mine');
    expect(store().notice).toBe('云端已有同名文档，已存为新文档「plan (2)」');
  });

  it('a full store shows the warning and no file dialog; an unknown quota lets the upload go on', async () => {
    cloud.quota = { limit_bytes: 1024, used_bytes: 2048, free_bytes: -1024 };
    const { panel, seen } = panelState();
    await uploadFileToCloud('', panel);
    expect(fakeBridge.dialog.message).toHaveBeenCalledWith('云空间已满（2.0 KB / 1.0 KB）。\n\n', { title: '云空间已满', kind: 'warning' });
    expect(fakeBridge.dialog.open).not.toHaveBeenCalled();
    expect(seen.quota).toEqual(cloud.quota);
    service.cloudQuota.mockRejectedValueOnce(new Error('offline'));
    await uploadFileToCloud('', panel);
    expect(fakeBridge.dialog.open).toHaveBeenCalledOnce();
  });
});

it.each([
  ['', []],
  ['a..b', []],
  ['///', []],
  ['/工作/', ['工作']],
  ['a/b', ['a/b']],
])('creating the folder "%s" gives %j', (typed, dirs) => {
  const { panel } = panelState();
  createCloudDir(typed, panel);
  expect(panel.dirs()).toEqual(dirs);
  expect(JSON.parse(localStorage.getItem('zuvra.cloudDirs') ?? '[]')).toEqual(dirs);
});

it('creating an existing folder only says so', () => {
  const { panel } = panelState();
  createCloudDir('工作', panel);
  createCloudDir(' 工作 ', panel);
  expect(panel.dirs()).toEqual(['工作']);
  expect(store().notice).toBe('目录「工作」已存在');
});
