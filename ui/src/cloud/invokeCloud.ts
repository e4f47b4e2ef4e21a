// The one way the interface calls cloud commands: a failure becomes an Error whose message is the
// backend's text, so callers can catch it like any other failure and show it unchanged. One small
// function per command names it and shapes its arguments; what a caller leaves out travels as null.
import {
  invoke,
  type CachedProfile,
  type CloudDoc,
  type CloudDocBody,
  type CloudQuota,
  type InvokeArgs,
  type UploadResult,
} from '../bridge';

/** Calls a cloud command; rejects with an Error carrying the command's error text. */
export async function invokeCloud<T>(name: string, args?: InvokeArgs): Promise<T> {
  try {
    return await invoke<T>(name, args);
  } catch (reason) {
    throw new Error(String(reason));
  }
}

const orNull = <T>(value: T | undefined): T | null => value ?? null;

/** The stored sign-in, or null; no network traffic. */
export const cloudSession = () => invokeCloud<CachedProfile | null>('cloud_session');

/** Forgets the stored sign-in. */
export const cloudLogout = () => invokeCloud<null>('cloud_logout');

/** Has a sign-in code sent by text message; answers the sign-in service's reply. */
export const ssoSendSmsCode = (phone: string, purpose = 'login') =>
  invokeCloud<unknown>('cloud_sso_send_sms_code', { phone, purpose });

/** Has a sign-in code sent by e-mail; answers the sign-in service's reply. */
export const ssoSendEmailCode = (email: string, purpose = 'login') =>
  invokeCloud<unknown>('cloud_sso_send_email_code', { email, purpose });

/** Signs in with a phone number and the code sent to it. */
export const ssoLoginSms = (phone: string, code: string) =>
  invokeCloud<CachedProfile>('cloud_sso_login_sms', { phone, code });

/** Signs in with an e-mail address and the code sent to it. */
export const ssoLoginEmailCode = (email: string, code: string) =>
  invokeCloud<CachedProfile>('cloud_sso_login_email_code', { email, code });

/** Signs in with an account name and password. */
export const ssoLoginPassword = (account: string, password: string) =>
  invokeCloud<CachedProfile>('cloud_sso_login_password', { account, password });

/** Starts a WeChat sign-in; answers the service's reply with the state and the QR data. */
export const ssoWechatQr = () => invokeCloud<unknown>('cloud_sso_wechat_qr');

/** Polls a WeChat sign-in; the reply carries the profile once the scan has succeeded. */
export const ssoWechatStatus = (state: string) => invokeCloud<unknown>('cloud_sso_wechat_status', { state });

/** Opens the account centre; answers its address, or null. */
export const cloudOpenAccountCenter = () => invokeCloud<string | null>('cloud_sso_open_account_center');

/** The documents of the cloud store. */
export const cloudListDocs = () => invokeCloud<CloudDoc[]>('cloud_list_docs');

/** Downloads one cloud document with its images. */
export const cloudDownloadDoc = (docKey: string, destPath?: string | null, workspaceRoot?: string | null) =>
  invokeCloud<CloudDocBody>('cloud_download_doc', {
    docKey,
    destPath: orNull(destPath),
    workspaceRoot: orNull(workspaceRoot),
  });

/** Uploads a document together with the images it references (`assetsJson`, when known). */
export const cloudUploadDoc = (
  relPath: string,
  title: string,
  content: string,
  workspaceRoot?: string | null,
  docDir?: string | null,
  assetsJson?: unknown,
) =>
  invokeCloud<UploadResult>('cloud_upload_doc_v2', {
    relPath,
    title,
    content,
    workspaceRoot: orNull(workspaceRoot),
    docDir: orNull(docDir),
    assetsJson: orNull(assetsJson),
  });

/** Deletes a cloud document. */
export const cloudDeleteDoc = (docKey: string) => invokeCloud<null>('cloud_delete_doc', { docKey });

/** The signed-in user's storage allowance. */
export const cloudQuota = () => invokeCloud<CloudQuota>('cloud_quota');

/** The document key (32 hex digits) of a path in the cloud store. */
export const cloudDocKey = (relPath: string) => invokeCloud<string>('cloud_doc_key', { relPath });

/** The hex SHA-256 of a text's UTF-8 bytes, as the cloud store computes it. */
export const cloudContentSha = (content: string) => invokeCloud<string>('cloud_content_sha', { content });

/** The folder of the local cloud document cache. */
export const cloudCacheDir = () => invokeCloud<string>('cloud_cache_dir');
