import { beforeEach, expect, it, vi } from 'vitest';
import * as commands from './commands';

// Each wrapper against the command name and argument keys the native dispatcher decodes: a typo in
// either would only show up as "Command … not found" or a missing-key error at run time.
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockImplementation(async () => new Response('null', { headers: { 'Content-Type': 'application/json' } }));
  vi.stubGlobal('fetch', fetchMock);
});

const search = { root: '/w', query: 'q', caseSensitive: true, wholeWord: false, useRegex: true, maxResults: 0 };

const cases: [string, string, Record<string, unknown>, () => Promise<unknown>][] = [
  ['statFiles', 'stat_files', { paths: ['/a', '/b'] }, () => commands.statFiles(['/a', '/b'])],
  ['startupFile', 'startup_file', {}, () => commands.startupFile()],
  ['appVersion', 'app_version', {}, () => commands.appVersion()],
  ['revealWindow', 'reveal_window', {}, () => commands.revealWindow()],
  ['setTrayLocale', 'set_tray_locale', { locale: 'en' }, () => commands.setTrayLocale('en')],
  ['requestQuitCommand', 'request_quit_command', {}, () => commands.requestQuitCommand()],
  ['finishQuit', 'finish_quit', {}, () => commands.finishQuit()],
  ['searchInFolder', 'search_in_folder', search, () => commands.searchInFolder({ ...search, extra: 1 } as typeof search)],
  ['printToPdf', 'print_to_pdf', { path: '/o.pdf' }, () => commands.printToPdf('/o.pdf')],
  ['cloudLogin', 'cloud_login', {}, () => commands.cloudLogin()],
  ['cloudSession', 'cloud_session', {}, () => commands.cloudSession()],
  ['cloudMe', 'cloud_me', {}, () => commands.cloudMe()],
  ['cloudLogout', 'cloud_logout', {}, () => commands.cloudLogout()],
  ['cloudSsoLoginPassword', 'cloud_sso_login_password', { account: 'u', password: 'p' }, () => commands.cloudSsoLoginPassword('u', 'p')],
  ['cloudSsoLoginEmailCode', 'cloud_sso_login_email_code', { email: 'e@x', code: '1' }, () => commands.cloudSsoLoginEmailCode('e@x', '1')],
  ['cloudSsoLoginSms', 'cloud_sso_login_sms', { phone: '138', code: '2' }, () => commands.cloudSsoLoginSms('138', '2')],
  ['cloudSsoSendEmailCode', 'cloud_sso_send_email_code', { email: 'e@x', purpose: 'login' }, () => commands.cloudSsoSendEmailCode('e@x', 'login')],
  ['cloudSsoSendSmsCode', 'cloud_sso_send_sms_code', { phone: '138', purpose: 'login' }, () => commands.cloudSsoSendSmsCode('138', 'login')],
  ['cloudSsoWechatQr', 'cloud_sso_wechat_qr', {}, () => commands.cloudSsoWechatQr()],
  ['cloudSsoWechatStatus', 'cloud_sso_wechat_status', { state: 's1' }, () => commands.cloudSsoWechatStatus('s1')],
  ['cloudSsoOpenAccountCenter', 'cloud_sso_open_account_center', {}, () => commands.cloudSsoOpenAccountCenter()],
  ['cloudListDocs', 'cloud_list_docs', {}, () => commands.cloudListDocs()],
  ['cloudDownloadDoc without options', 'cloud_download_doc', { docKey: 'k', destPath: null, workspaceRoot: null }, () => commands.cloudDownloadDoc({ docKey: 'k' })],
  ['cloudDownloadDoc with options', 'cloud_download_doc', { docKey: 'k', destPath: '/d.md', workspaceRoot: '/w' }, () => commands.cloudDownloadDoc({ docKey: 'k', destPath: '/d.md', workspaceRoot: '/w' })],
  ['cloudUploadDocV2 without options', 'cloud_upload_doc_v2', { relPath: 'a.md', title: 'a', content: 'x', workspaceRoot: null, docDir: null, assetsJson: null }, () => commands.cloudUploadDocV2({ relPath: 'a.md', title: 'a', content: 'x' })],
  ['cloudUploadDocV2 with options', 'cloud_upload_doc_v2', { relPath: 'a.md', title: 'a', content: 'x', workspaceRoot: '/w', docDir: '/w', assetsJson: [{ ref_path: 'i.png' }] }, () => commands.cloudUploadDocV2({ relPath: 'a.md', title: 'a', content: 'x', workspaceRoot: '/w', docDir: '/w', assetsJson: [{ ref_path: 'i.png' }] })],
  ['cloudUploadDoc', 'cloud_upload_doc', { relPath: 'a.md', title: 'a', content: 'x', workspaceRoot: null }, () => commands.cloudUploadDoc({ relPath: 'a.md', title: 'a', content: 'x' })],
  ['cloudDeleteDoc', 'cloud_delete_doc', { docKey: 'k' }, () => commands.cloudDeleteDoc('k')],
  ['cloudQuota', 'cloud_quota', {}, () => commands.cloudQuota()],
  ['cloudDocKey', 'cloud_doc_key', { relPath: 'a/b.md' }, () => commands.cloudDocKey('a/b.md')],
  ['cloudContentSha', 'cloud_content_sha', { content: 'text' }, () => commands.cloudContentSha('text')],
  ['cloudCacheDir', 'cloud_cache_dir', {}, () => commands.cloudCacheDir()],
  ['checkAppUpdate', 'check_app_update', {}, () => commands.checkAppUpdate()],
];

it.each(cases)('%s calls %s with exactly the contract keys', async (_label, name, args, call) => {
  await call();
  const [url, init] = fetchMock.mock.calls[0]!;
  expect(url).toBe(`ipc://localhost/${name}`);
  expect(JSON.parse(String(init?.body))).toStrictEqual(args);
});
