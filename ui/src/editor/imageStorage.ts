// Storing an image by the chosen strategy: written into the folder beside the document, embedded as a
// data URL, or linked by its original path; and moving embedded data-URL images out into that folder.
import { fs } from '../bridge';
import { translate } from '../i18n';
import type { ImageStrategyChoice } from '../state/uiStore';
import { clearDirCache } from './completion';
import {
  assetDirName,
  assetDirOf,
  extensionForMime,
  fromBase64,
  imageFileName,
  imageTimestamp,
  joinAssetPath,
  numberedName,
  relativeImageUrl,
  toDataUrl,
} from './imageNames';

/** Images below this size are stored as they are. */
export const COMPRESS_THRESHOLD_BYTES = 102400;
/** Quality of the WebP re-encoding, 0 to 1. */
export const WEBP_QUALITY = 0.82;

export interface CompressedImage {
  bytes: Uint8Array;
  mime: string;
  /** True when the bytes were re-encoded as WebP. */
  compressed: boolean;
}

export interface ImageUrlRequest {
  strategy: ImageStrategyChoice;
  /** None for an untitled document. */
  docPath: string | null;
  /** The image's own file on disk, when known. */
  originalPath: string | null;
  fileName: string;
  mime: string;
  bytes: Uint8Array;
}

export interface ResolvedImageUrl {
  url: string;
  /** The requested strategy, when it was not honoured. */
  degradedFrom?: ImageStrategyChoice;
  /** Why writing failed, when it did. */
  error?: string;
}

export interface ExternalizeResult {
  count: number;
  content: string;
  /** Characters by which the text got shorter. */
  savedChars: number;
  /** Each data URL written to a file → its relative link, for relinking a text edited meanwhile. */
  links: ReadonlyMap<string, string>;
}

/** One replaced stretch of a text. */
export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

/**
 * Every occurrence of each written data URL replaced by its link, as changes in text order, so that an
 * editor showing the text keeps its cursor and what was typed around them.
 */
export function relinkChanges(text: string, links: ReadonlyMap<string, string>): TextChange[] {
  const found: TextChange[] = [];
  for (const [dataUrl, url] of links) {
    for (let at = text.indexOf(dataUrl); at >= 0; at = text.indexOf(dataUrl, at + dataUrl.length)) {
      found.push({ from: at, to: at + dataUrl.length, insert: url });
    }
  }
  // A data URL that begins a longer one must not cut into it: the longer one wins.
  found.sort((a, b) => a.from - b.from || b.to - a.to);
  const changes: TextChange[] = [];
  for (const change of found) if (change.from >= (changes.at(-1)?.to ?? 0)) changes.push(change);
  return changes;
}

/** Every occurrence of each data URL replaced by its link; angle brackets around a target stay. */
export function relinkImages(text: string, links: ReadonlyMap<string, string>): string {
  let content = '';
  let at = 0;
  for (const change of relinkChanges(text, links)) {
    content += text.slice(at, change.from) + change.insert;
    at = change.to;
  }
  return content + text.slice(at);
}

// Beyond this many taken names something else is wrong; the last refusal is reported.
const MAX_NAME_ATTEMPTS = 1000;

const NEVER_RECOMPRESSED = new Set(['image/gif', 'image/svg+xml', 'image/webp']);

/** Encodes through the engine's decoder and a canvas that is never shown; null when that fails. */
async function encodeWebp(bytes: Uint8Array, mime: string): Promise<Blob | null> {
  const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
  try {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(bitmap, 0, 0);
    return await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/webp', WEBP_QUALITY));
  } finally {
    bitmap.close();
  }
}

/**
 * The image re-encoded as WebP when that makes a large image smaller. An engine without a WebP encoder
 * answers another format (PNG) for the same request: those bytes are not WebP and are never kept.
 */
export async function compressImage(bytes: Uint8Array, mime: string): Promise<CompressedImage> {
  const unchanged = { bytes, mime, compressed: false };
  if (bytes.length < COMPRESS_THRESHOLD_BYTES || NEVER_RECOMPRESSED.has(mime)) return unchanged;
  try {
    const blob = await encodeWebp(bytes, mime);
    if (!blob || blob.type !== 'image/webp' || blob.size >= bytes.length) return unchanged;
    return { bytes: new Uint8Array(await blob.arrayBuffer()), mime: 'image/webp', compressed: true };
  } catch {
    return unchanged;
  }
}

async function ensureFolder(folder: string): Promise<void> {
  if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
}

/**
 * Writes `bytes` into `folder` under `name`, or under "-1", "-2", ... before the extension when the name
 * is taken; never replaces a file. Answers the name used.
 */
export async function createUniqueFile(folder: string, name: string, bytes: Uint8Array): Promise<string> {
  for (let attempt = 0; attempt < MAX_NAME_ATTEMPTS; attempt++) {
    const candidate = numberedName(name, attempt);
    if (await fs.createNewFile(joinAssetPath(folder, candidate), bytes)) return candidate;
  }
  throw new Error(`${joinAssetPath(folder, name)}: ${MAX_NAME_ATTEMPTS} names taken`);
}

const messageOf = (cause: unknown) =>
  (cause instanceof Error ? cause.message : typeof cause === 'string' ? cause : '') || translate('写入失败');

/** Writes the image into the document's asset folder; on failure the image is embedded instead. */
export async function writeImageToAssetDir(
  docPath: string,
  fileName: string,
  bytes: Uint8Array,
  mime: string,
  strategy: ImageStrategyChoice,
): Promise<ResolvedImageUrl> {
  try {
    const folder = assetDirOf(docPath);
    await ensureFolder(folder);
    const written = await createUniqueFile(folder, fileName, bytes);
    // Path completion lists the new file at once, not after its folder listing expires.
    clearDirCache();
    const url = relativeImageUrl(docPath, written);
    return strategy === 'assetDir' ? { url } : { url, degradedFrom: strategy };
  } catch (cause) {
    console.error('[image] 写入资源目录失败', cause);
    return { url: toDataUrl(bytes, mime), degradedFrom: strategy, error: messageOf(cause) };
  }
}

/** The link target for one image, by the first rule that applies. */
export async function resolveImageUrl(request: ImageUrlRequest): Promise<ResolvedImageUrl> {
  const { strategy, docPath, originalPath, fileName, mime, bytes } = request;
  if (strategy === 'base64') return { url: toDataUrl(bytes, mime) };
  if (strategy === 'original' && originalPath) return { url: originalPath };
  if (docPath) return writeImageToAssetDir(docPath, fileName, bytes, mime, strategy);
  return { url: toDataUrl(bytes, mime), degradedFrom: strategy };
}

/** Whether the text links an image embedded as data (`![text](data:image/…`, bare or in angle brackets). */
export function hasEmbeddedImage(text: string): boolean {
  return /!\[[^\]]*\]\(<?data:image\//.test(text);
}

// "![", a text without "]", "](", a data URL in angle brackets or bare, an optional quoted title, ")".
const DATA_IMAGE_LINK = /!\[[^\]]*\]\((?:<(data:[^>]*)>|(data:[^)\s]*))(?:\s+"[^"]*")?\s*\)/g;
const BASE64_DATA_URL = /^data:(image\/[a-z+.-]+);base64,(.*)$/is;

/**
 * Moves every base64 data-URL image of the text into the document's asset folder and relinks it. An
 * image that cannot be decoded or written stays embedded; a folder that cannot be made fails it all.
 */
export async function externalizeBase64Images(docPath: string, text: string): Promise<ExternalizeResult> {
  const dataUrls = [...text.matchAll(DATA_IMAGE_LINK)].map((match) => match[1] ?? match[2]!);
  const unchanged = { count: 0, content: text, savedChars: 0, links: new Map<string, string>() };
  if (dataUrls.length === 0) return unchanged;

  const folder = assetDirOf(docPath);
  await ensureFolder(folder);
  const stamp = imageTimestamp();

  // One file per distinct image: a data URL that occurs twice is written once and both links point to it.
  const written = new Map<string, string>();
  let index = 0;
  for (const dataUrl of dataUrls) {
    if (written.has(dataUrl)) continue;
    const parts = BASE64_DATA_URL.exec(dataUrl);
    if (!parts) continue;
    const name = imageFileName(stamp, index++, extensionForMime(parts[1]!.toLowerCase()));
    try {
      const used = await createUniqueFile(folder, name, fromBase64(parts[2]!));
      written.set(dataUrl, `${assetDirName(docPath)}/${used}`);
    } catch (cause) {
      console.error('[image] 外置写盘失败，保留原图内嵌', cause);
    }
  }
  if (written.size === 0) return unchanged;
  clearDirCache();

  const content = relinkImages(text, written);
  return { count: written.size, content, savedChars: text.length - content.length, links: written };
}
