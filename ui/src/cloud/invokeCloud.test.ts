import { beforeEach, expect, it } from 'vitest';
import { fails, stubCommands, type ChannelCall } from '../bridge/fakeChannel';
import * as cloud from './invokeCloud';

// Each wrapper against the command name and the argument keys the native dispatcher decodes: a typo
// in either shows up only at run time, as "Command … not found" or a missing-key error.
let calls: ChannelCall[] = [];

beforeEach(() => {
  calls = stubCommands({}, () => null);
});

const cases: [string, string, Record<string, unknown>, () => Promise<unknown>][] = [
  ['cloudSession', 'cloud_session', {}, () => cloud.cloudSession()],
  ['cloudLogout', 'cloud_logout', {}, () => cloud.cloudLogout()],
  ['ssoSendSmsCode with its default purpose', 'cloud_sso_send_sms_code', { phone: '138', purpose: 'login' }, () => cloud.ssoSendSmsCode('138')],
  ['ssoSendSmsCode with a purpose', 'cloud_sso_send_sms_code', { phone: '138', purpose: 'register' }, () => cloud.ssoSendSmsCode('138', 'register')],
  ['ssoSendEmailCode with its default purpose', 'cloud_sso_send_email_code', { email: 'e@x', purpose: 'login' }, () => cloud.ssoSendEmailCode('e@x')],
  ['ssoSendEmailCode with a purpose', 'cloud_sso_send_email_code', { email: 'e@x', purpose: 'reset' }, () => cloud.ssoSendEmailCode('e@x', 'reset')],
  ['ssoLoginSms', 'cloud_sso_login_sms', { phone: '138', code: '2' }, () => cloud.ssoLoginSms('138', '2')],
  ['ssoLoginEmailCode', 'cloud_sso_login_email_code', { email: 'e@x', code: '1' }, () => cloud.ssoLoginEmailCode('e@x', '1')],
  ['ssoLoginPassword', 'cloud_sso_login_password', { account: 'u', password: 'p' }, () => cloud.ssoLoginPassword('u', 'p')],
  ['ssoWechatQr', 'cloud_sso_wechat_qr', {}, () => cloud.ssoWechatQr()],
  ['ssoWechatStatus', 'cloud_sso_wechat_status', { state: 's1' }, () => cloud.ssoWechatStatus('s1')],
  ['cloudOpenAccountCenter', 'cloud_sso_open_account_center', {}, () => cloud.cloudOpenAccountCenter()],
  ['cloudListDocs', 'cloud_list_docs', {}, () => cloud.cloudListDocs()],
  ['cloudDownloadDoc with the key alone', 'cloud_download_doc', { docKey: 'k', destPath: null, workspaceRoot: null }, () => cloud.cloudDownloadDoc('k')],
  ['cloudDownloadDoc with every argument', 'cloud_download_doc', { docKey: 'k', destPath: '/d.md', workspaceRoot: '/w' }, () => cloud.cloudDownloadDoc('k', '/d.md', '/w')],
  [
    'cloudUploadDoc with the text alone',
    'cloud_upload_doc_v2',
    { relPath: 'a.md', title: 'a', content: 'x', workspaceRoot: null, docDir: null, assetsJson: null },
    () => cloud.cloudUploadDoc('a.md', 'a', 'x'),
  ],
  [
    'cloudUploadDoc with every argument',
    'cloud_upload_doc_v2',
    { relPath: 'a.md', title: 'a', content: 'x', workspaceRoot: '/w', docDir: '/w/sub', assetsJson: [{ ref_path: 'i.png' }] },
    () => cloud.cloudUploadDoc('a.md', 'a', 'x', '/w', '/w/sub', [{ ref_path: 'i.png' }]),
  ],
  ['cloudDeleteDoc', 'cloud_delete_doc', { docKey: 'k' }, () => cloud.cloudDeleteDoc('k')],
  ['cloudQuota', 'cloud_quota', {}, () => cloud.cloudQuota()],
  ['cloudDocKey', 'cloud_doc_key', { relPath: 'a/b.md' }, () => cloud.cloudDocKey('a/b.md')],
  ['cloudContentSha', 'cloud_content_sha', { content: 'text' }, () => cloud.cloudContentSha('text')],
  ['cloudCacheDir', 'cloud_cache_dir', {}, () => cloud.cloudCacheDir()],
];

it.each(cases)('%s calls %s with exactly its argument keys', async (_label, name, args, call) => {
  await call();
  expect(calls).toStrictEqual([{ name, args }]);
});

it('answers the JSON answer unchanged', async () => {
  const quota = { used_bytes: 10, limit_bytes: 100, free_bytes: 90, extra: [1] };
  stubCommands({ cloud_quota: () => quota });
  await expect(cloud.cloudQuota()).resolves.toStrictEqual(quota);
});

it.each([
  ['a CloudError text', { cloud_quota: fails('网络请求失败：error sending request') }, '网络请求失败：error sending request'],
  ['an argument error', { cloud_quota: fails('invalid args `docKey` for command `cloud_delete_doc`: missing') }, 'invalid args `docKey` for command `cloud_delete_doc`: missing'],
  ['the unknown-command text', {}, 'Command cloud_quota not found'],
])('a failed command rejects with an Error carrying %s', async (_what, answers, text) => {
  stubCommands(answers);
  const failure = await cloud.invokeCloud('cloud_quota').catch((error: unknown) => error);
  expect(failure).toBeInstanceOf(Error);
  expect((failure as Error).message).toBe(text);
  expect(String(failure)).toBe(`Error: ${text}`);
});
