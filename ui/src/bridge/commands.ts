// Typed calls of the backend commands. Each rejects with the native side's error text (a string).
// Commands with optional arguments take one object; absent optional values travel as null, which the
// native side reads as "none".
import { invoke } from './transport';
import type {
  CachedProfile,
  CloudDoc,
  CloudDocBody,
  CloudQuota,
  FileStat,
  SearchResponse,
  UpdateInfo,
  UploadResult,
} from './types';

/** Status of each path, in input order. */
export const statFiles = (paths: string[]) => invoke<FileStat[]>('stat_files', { paths });

/** The file named on the command line at start-up, or null. */
export const startupFile = () => invoke<string | null>('startup_file');

/** The program's version text. */
export const appVersion = () => invoke<string>('app_version');

/** Shows, raises and focuses the main window. */
export const revealWindow = () => invoke<null>('reveal_window');

/** Relabels the tray menu in the interface language. */
export const setTrayLocale = (locale: string) => invoke<null>('set_tray_locale', { locale });

/** Asks the native side to start the quit hand-shake; the page then receives `tray:request-quit`. */
export const requestQuitCommand = () => invoke<null>('request_quit_command');

/** Ends the process once the interface has finished quitting; the answer may never arrive. */
export const finishQuit = () => invoke<null>('finish_quit');

/** Arguments of `searchInFolder`; `maxResults` 0 selects the default limit. */
export interface SearchInFolderArgs {
  root: string;
  query: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
  maxResults: number;
}

/** Searches the text files below a folder. */
export const searchInFolder = ({ root, query, caseSensitive, wholeWord, useRegex, maxResults }: SearchInFolderArgs) =>
  invoke<SearchResponse>('search_in_folder', { root, query, caseSensitive, wholeWord, useRegex, maxResults });

/** Prints the calling window's page as an A4 PDF to `path`. */
export const printToPdf = (path: string) => invoke<null>('print_to_pdf', { path });

/** Signs in through the browser. */
export const cloudLogin = () => invoke<CachedProfile>('cloud_login');

/** The stored sign-in, or null; no network traffic. */
export const cloudSession = () => invoke<CachedProfile | null>('cloud_session');

/** The signed-in profile, after making sure the stored access is still valid. */
export const cloudMe = () => invoke<CachedProfile>('cloud_me');

/** Forgets the stored sign-in. */
export const cloudLogout = () => invoke<null>('cloud_logout');

/** Signs in with account name and password. */
export const cloudSsoLoginPassword = (account: string, password: string) =>
  invoke<CachedProfile>('cloud_sso_login_password', { account, password });

/** Signs in with an e-mail address and the code sent to it. */
export const cloudSsoLoginEmailCode = (email: string, code: string) =>
  invoke<CachedProfile>('cloud_sso_login_email_code', { email, code });

/** Signs in with a phone number and the code sent to it. */
export const cloudSsoLoginSms = (phone: string, code: string) =>
  invoke<CachedProfile>('cloud_sso_login_sms', { phone, code });

/** Sends a sign-in code by e-mail; answers the sign-in service's reply. */
export const cloudSsoSendEmailCode = (email: string, purpose: string) =>
  invoke<unknown>('cloud_sso_send_email_code', { email, purpose });

/** Sends a sign-in code by text message; answers the sign-in service's reply. */
export const cloudSsoSendSmsCode = (phone: string, purpose: string) =>
  invoke<unknown>('cloud_sso_send_sms_code', { phone, purpose });

/** Starts a WeChat sign-in; answers the service's reply with the state and the QR data. */
export const cloudSsoWechatQr = () => invoke<unknown>('cloud_sso_wechat_qr');

/** Polls a WeChat sign-in; the reply carries the profile once the scan has succeeded. */
export const cloudSsoWechatStatus = (state: string) => invoke<unknown>('cloud_sso_wechat_status', { state });

/** Address of the account centre, or null. */
export const cloudSsoOpenAccountCenter = () => invoke<string | null>('cloud_sso_open_account_center');

/** The documents of the cloud store. */
export const cloudListDocs = () => invoke<CloudDoc[]>('cloud_list_docs');

/** Arguments of `cloudDownloadDoc`. */
export interface CloudDownloadDocArgs {
  docKey: string;
  destPath?: string | null;
  workspaceRoot?: string | null;
}

/** Downloads one cloud document with its images. */
export const cloudDownloadDoc = ({ docKey, destPath, workspaceRoot }: CloudDownloadDocArgs) =>
  invoke<CloudDocBody>('cloud_download_doc', {
    docKey,
    destPath: destPath ?? null,
    workspaceRoot: workspaceRoot ?? null,
  });

/** Arguments of `cloudUploadDoc`. */
export interface CloudUploadDocArgs {
  relPath: string;
  title: string;
  content: string;
  workspaceRoot?: string | null;
}

/** Arguments of `cloudUploadDocV2`; `assetsJson` is the document's image references, when known. */
export interface CloudUploadDocV2Args extends CloudUploadDocArgs {
  docDir?: string | null;
  assetsJson?: unknown;
}

/** Uploads a document together with the images it references. */
export const cloudUploadDocV2 = ({ relPath, title, content, workspaceRoot, docDir, assetsJson }: CloudUploadDocV2Args) =>
  invoke<UploadResult>('cloud_upload_doc_v2', {
    relPath,
    title,
    content,
    workspaceRoot: workspaceRoot ?? null,
    docDir: docDir ?? null,
    assetsJson: assetsJson ?? null,
  });

/** Uploads a document's text. */
export const cloudUploadDoc = ({ relPath, title, content, workspaceRoot }: CloudUploadDocArgs) =>
  invoke<UploadResult>('cloud_upload_doc', { relPath, title, content, workspaceRoot: workspaceRoot ?? null });

/** Deletes a cloud document. */
export const cloudDeleteDoc = (docKey: string) => invoke<null>('cloud_delete_doc', { docKey });

/** The signed-in user's storage allowance. */
export const cloudQuota = () => invoke<CloudQuota>('cloud_quota');

/** The document key (32 hex digits) of a workspace-relative path. */
export const cloudDocKey = (relPath: string) => invoke<string>('cloud_doc_key', { relPath });

/** The hex SHA-256 of a text's UTF-8 bytes, as the cloud store computes it. */
export const cloudContentSha = (content: string) => invoke<string>('cloud_content_sha', { content });

/** The folder of the local cloud document cache (created when missing). */
export const cloudCacheDir = () => invoke<string>('cloud_cache_dir');

/** Asks the cloud service for the latest release. */
export const checkAppUpdate = () => invoke<UpdateInfo>('check_app_update');

/** Whether the program's desktop entry is installed; when it is, it now handles text/markdown. */
export interface DefaultEditorOutcome {
  installed: boolean;
}

/** Makes the installed desktop entry the default for Markdown files (Linux); fails with GIO's text. */
export const setDefaultMarkdownEditor = () => invoke<DefaultEditorOutcome>('set_default_markdown_editor');
