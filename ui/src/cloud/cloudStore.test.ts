import { beforeEach, expect, it, vi } from 'vitest';
import type { CachedProfile, CloudDoc } from '../bridge';
import { fails, stubCommands } from '../bridge/fakeChannel';
import { useCloudStore } from './cloudStore';

const initial = useCloudStore.getState();
beforeEach(() => useCloudStore.setState(initial, true));
const store = () => useCloudStore.getState();

const PROFILE: CachedProfile = { sub: 'u-1', name: '林', email: 'lin@example.com', picture: null };
const DOC: CloudDoc = { doc_key: 'k'.repeat(32), rel_path: 'notes/a.md', content_sha: 'f'.repeat(64) };

it.each([
  ['a stored sign-in', () => PROFILE, PROFILE],
  ['no stored sign-in', () => null, null],
])('restore with %s sets the profile', async (_what, session, profile) => {
  stubCommands({ cloud_session: session });
  await store().restore();
  expect(store()).toMatchObject({ profile, checked: true, error: null });
});

it('restore swallows a failing session command: signed out, no message, a console warning', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  stubCommands({ cloud_session: fails('尚未实现：cloud_session') });
  useCloudStore.setState({ error: '旧的错误' });
  await expect(store().restore()).resolves.toBeUndefined();
  expect(store()).toMatchObject({ profile: null, checked: true, error: null, notice: null });
  expect(warn).toHaveBeenCalledWith('[cloud] 恢复登录态失败', new Error('尚未实现：cloud_session'));
});

it('refreshDocs stores the listing and clears the error', async () => {
  stubCommands({ cloud_list_docs: () => [DOC] });
  useCloudStore.setState({ error: '旧的错误' });
  await store().refreshDocs();
  expect(store()).toMatchObject({ docs: [DOC], error: null });
});

it.each([
  [false, { docs: [], error: 'Error: 登录已失效，请重新登录' }],
  [true, { docs: [DOC], error: null }],
])('a failed refreshDocs with silent %s', async (silent, expected) => {
  stubCommands({ cloud_list_docs: fails('登录已失效，请重新登录') });
  useCloudStore.setState({ docs: [DOC] });
  await store().refreshDocs(silent);
  expect(store()).toMatchObject(expected);
});

it('signOut clears the profile and the list, or keeps them and shows the failure', async () => {
  useCloudStore.setState({ profile: PROFILE, docs: [DOC] });
  stubCommands({ cloud_logout: fails('网络请求失败：timeout') });
  await expect(store().signOut()).resolves.toBeUndefined();
  expect(store()).toMatchObject({ profile: PROFILE, docs: [DOC], error: 'Error: 网络请求失败：timeout' });

  stubCommands({ cloud_logout: () => null });
  await store().signOut();
  expect(store()).toMatchObject({ profile: null, docs: [] });
});

it.each([
  ['setNotice with a message clears the error', () => store().setNotice('好了'), { notice: '好了', error: null }],
  ['setNotice with null keeps the error', () => store().setNotice(null), { notice: null, error: 'e' }],
  ['setError with a message clears the notice', () => store().setError('坏了'), { notice: null, error: '坏了' }],
  ['setError with empty text keeps the notice', () => store().setError(''), { notice: 'n', error: '' }],
])('%s', (_what, act, expected) => {
  useCloudStore.setState({ notice: 'n', error: 'e' });
  act();
  expect(store()).toMatchObject(expected);
});

it('a sign-out is busy until the native side answers, and one under way is not started again', async () => {
  useCloudStore.setState({ profile: PROFILE, docs: [DOC] });
  let release!: () => void;
  const calls = stubCommands({
    cloud_logout: async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return null;
    },
  });
  const first = store().signOut();
  expect(store().signingOut).toBe(true);
  const second = store().signOut();
  await second;
  expect(store()).toMatchObject({ profile: PROFILE, signingOut: true });
  await vi.waitFor(() => expect(release).toBeTypeOf('function'));
  release();
  await first;
  expect(store()).toMatchObject({ profile: null, docs: [], signingOut: false });
  expect(calls).toEqual([{ name: 'cloud_logout', args: {} }]);
});

it('a failed sign-out ends the busy state too', async () => {
  useCloudStore.setState({ profile: PROFILE });
  stubCommands({ cloud_logout: fails('网络请求失败：保存登录态失败：Read-only file system') });
  await store().signOut();
  expect(store()).toMatchObject({ profile: PROFILE, signingOut: false, error: 'Error: 网络请求失败：保存登录态失败：Read-only file system' });
});
