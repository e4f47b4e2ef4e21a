import { beforeEach, describe, expect, it, vi } from 'vitest';
import { cloud, fakeCloudCommands, keyOf, putDoc, resetCloud } from './fakeCloudService';
import { fetchCloudCopy, uploadGuard, withCopyNumber, type GuardRequest } from './uploadGuard';

vi.mock('./invokeCloud', async (original) => (await import('./fakeCloudService')).fakeInvokeCloud(original));

const request = (over: Partial<GuardRequest> = {}): GuardRequest => ({
  relPath: 'plan.md',
  title: 'plan',
  content: 'mine',
  workspaceRoot: null,
  identityFromWorkspace: false,
  ...over,
});

beforeEach(() => {
  resetCloud();
  vi.clearAllMocks();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

it.each([
  ['notes/plan.md', 2, 'notes/plan (2).md'],
  ['plan (3).md', 4, 'plan (4).md'],
  ['plan', 2, 'plan (2)'],
  ['report v1.2', 2, 'report v1 (2).2'],
  ['a.b.md', 5, 'a.b (5).md'],
  ['v1.2/plan', 3, 'v1.2/plan (3)'],
  ['a (2)/b (7).md', 8, 'a (2)/b (8).md'],
])('withCopyNumber(%s, %i) is %s', (name, n, expected) => {
  expect(withCopyNumber(name, n)).toBe(expected);
});

describe('fetchCloudCopy', () => {
  it.each(['服务端返回 404', '服务端返回 410'])('%s means no copy', async (failure) => {
    cloud.downloadFailure = failure;
    expect(await fetchCloudCopy('k')).toBeNull();
  });

  it.each(['服务端返回 500', '服务端返回 429', '网络请求失败：timed out', '尚未登录', '服务端返回 4040'])(
    '%s rejects: not knowing is not "free"',
    async (failure) => {
      cloud.downloadFailure = failure;
      await expect(fetchCloudCopy('k')).rejects.toThrow(failure);
    },
  );
});

describe('uploadGuard', () => {
  it('uploads as is when the key is free, holds the same text, or the path came from the workspace', async () => {
    expect(await uploadGuard(request())).toMatchObject({ renamed: false, renamedTitle: '', res: { unchanged: false } });
    expect(await uploadGuard(request())).toMatchObject({ renamed: false, res: { unchanged: true } });
    putDoc('plan.md', 'theirs');
    expect(await uploadGuard(request({ identityFromWorkspace: true }))).toMatchObject({ renamed: false });
    expect(cloud.docs.get(keyOf('plan.md'))?.content).toBe('mine');
    expect(fakeCloudCommands.cloudDownloadDoc).toHaveBeenCalledTimes(3);
  });

  const IMAGE = [{ ref_path: 'img/s.png', sha256: 'a'.repeat(64) }];
  it.each([
    ['with no folder to look in, the stored references stay', {}, IMAGE],
    ['over the same text with no folder, they stay too', { content: 'old' }, IMAGE],
    ['a document folder finds the images anew', { docDir: '/a' }, []],
    ['a workspace finds the images anew', { workspaceRoot: '/ws' }, []],
  ])('%s', async (_case, over, kept) => {
    putDoc('plan.md', 'old', IMAGE);
    await uploadGuard(request({ identityFromWorkspace: true, ...over }));
    expect(cloud.docs.get(keyOf('plan.md'))?.assets).toEqual(kept);
  });

  it('a key holding other text sends the document up under the first free number, renaming locally first', async () => {
    putDoc('notes/plan (3).md', 'theirs');
    putDoc('notes/plan (2).md', 'other');
    const calls: string[] = [];
    const result = await uploadGuard(
      request({ relPath: 'notes/plan (3).md', title: 'plan (3)', onLocalRename: async (title) => void calls.push(title) }),
    );
    expect(result).toMatchObject({ renamed: true, renamedTitle: 'plan (4)' });
    expect(calls).toEqual(['plan (4)']);
    expect(cloud.docs.get(keyOf('notes/plan (4).md'))).toMatchObject({ title: 'plan (4)', content: 'mine' });
    expect(cloud.docs.get(keyOf('notes/plan (3).md'))?.content).toBe('theirs');
  });

  it('a candidate already holding this text is taken; a failed local rename only logs', async () => {
    putDoc('plan.md', 'theirs');
    putDoc('plan (2).md', 'mine');
    const result = await uploadGuard(request({ onLocalRename: async () => Promise.reject(new Error('exists')) }));
    expect(result).toMatchObject({ renamed: true, renamedTitle: 'plan (2)', res: { unchanged: true } });
    expect(console.warn).toHaveBeenCalledWith('[uploadGuard] 本地重命名失败，云端将使用新名字', new Error('exists'));
  });

  it('a refusing fetch of the cloud copy rejects and writes nothing', async () => {
    putDoc('plan.md', 'theirs');
    cloud.downloadFailure = '服务端返回 500';
    await expect(uploadGuard(request())).rejects.toThrow('服务端返回 500');
    expect(fakeCloudCommands.cloudUploadDoc).not.toHaveBeenCalled();
    expect(cloud.docs.get(keyOf('plan.md'))?.content).toBe('theirs');
  });

  it('rejects with the limit error once all 98 numbers hold other text', async () => {
    putDoc('plan.md', 'x');
    for (let n = 2; n <= 99; n++) putDoc(`plan (${n}).md`, `x${n}`);
    await expect(uploadGuard(request())).rejects.toThrow('同名文档分身已达上限（99），请手动重命名后上传');
    expect(fakeCloudCommands.cloudUploadDoc).not.toHaveBeenCalled();
  });
});
