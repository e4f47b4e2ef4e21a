// Uploading a document without overwriting a different cloud document that happens to have the same
// key: when the key holds other text, the document goes up under a numbered name ("plan (2).md").
import type { DocAssetRef, UploadResult } from '../bridge';
import { failureText } from '../bridge/errors';
import { translate } from '../i18n';
import { cloudDocKey, cloudDownloadDoc, cloudUploadDoc } from './invokeCloud';

export interface GuardRequest {
  relPath: string;
  title: string;
  content: string;
  workspaceRoot: string | null;
  docDir?: string;
  /** The path came from the open workspace: a different cloud copy is an earlier state of this document. */
  identityFromWorkspace: boolean;
  /** Runs before a numbered upload, so the caller can give its local file the same name. */
  onLocalRename?: (newTitle: string) => Promise<void>;
}

export interface GuardedUpload {
  res: UploadResult;
  renamed: boolean;
  /** The numbered title, or "" after a plain upload. */
  renamedTitle: string;
}

export interface CloudCopy {
  content: string;
  updated_at?: string;
  /** The images the stored document references. */
  assets?: DocAssetRef[];
}

const LAST_COPY_NUMBER = 99;

/** Only the service saying the document is not there (404, 410) means "no copy". */
const isNoSuchDocument = (error: unknown) => /^服务端返回 (404|410)(\D|$)/.test(failureText(error));

/**
 * The stored text of the document under `docKey`, or null when the store holds none. Any other failure
 * (no connection, signed out, a refusing service) rejects: not knowing is not the same as "free".
 */
export async function fetchCloudCopy(docKey: string): Promise<CloudCopy | null> {
  try {
    const body = await cloudDownloadDoc(docKey);
    return { content: body.content, updated_at: body.updated_at, assets: body.assets };
  } catch (error) {
    if (isNoSuchDocument(error)) return null;
    throw error;
  }
}

const NUMBERED = /^(.*?)(?: \((\d+)\))?(\.[^.]+)?$/;

/** The notice of an upload, with the number of linked images it had to leave out. */
export function withSkippedImages(notice: string, res: UploadResult): string {
  const count = res.skipped_images ?? 0;
  return count > 0 ? `${notice} · ${translate('{count} 张图片未能上传，已跳过', { count })}` : notice;
}

/**
 * `name` with the copy number `n`: "plan.md" → "plan (n).md", an existing " (k)" replaced. Only the
 * last path segment is numbered, so a dot in a folder name is never taken for the extension.
 */
export function withCopyNumber(name: string, n: number): string {
  const cut = name.lastIndexOf('/') + 1;
  const folder = name.slice(0, cut);
  const match = NUMBERED.exec(name.slice(cut))!;
  return `${folder}${match[1]} (${n})${match[3] ?? ''}`;
}

async function copyAt(relPath: string): Promise<CloudCopy | null> {
  return fetchCloudCopy(await cloudDocKey(relPath));
}

/**
 * Uploads under `relPath`, over `copy` (the document stored there, or null). With no folder to look
 * for images in, the images the stored document references stay referenced rather than being dropped.
 */
function upload(request: GuardRequest, relPath: string, title: string, copy: CloudCopy | null) {
  const looksForImages = request.docDir !== undefined || request.workspaceRoot !== null;
  const known = !looksForImages && copy?.assets?.length ? copy.assets : undefined;
  return cloudUploadDoc(relPath, title, request.content, request.workspaceRoot, request.docDir ?? null, known);
}

/** Uploads the document, under a numbered name when its key already holds a different document. */
export async function uploadGuard(request: GuardRequest): Promise<GuardedUpload> {
  const copy = await copyAt(request.relPath);
  if (copy === null || copy.content === request.content || request.identityFromWorkspace) {
    return { res: await upload(request, request.relPath, request.title, copy), renamed: false, renamedTitle: '' };
  }
  for (let n = 2; n <= LAST_COPY_NUMBER; n++) {
    const candidate = withCopyNumber(request.relPath, n);
    const taken = await copyAt(candidate);
    if (taken !== null && taken.content !== request.content) continue;
    const title = withCopyNumber(request.title, n);
    if (request.onLocalRename) {
      try {
        await request.onLocalRename(title);
      } catch (error) {
        console.warn('[uploadGuard] 本地重命名失败，云端将使用新名字', error);
      }
    }
    return { res: await upload(request, candidate, title, taken), renamed: true, renamedTitle: title };
  }
  throw new Error(translate('同名文档分身已达上限（99），请手动重命名后上传'));
}
