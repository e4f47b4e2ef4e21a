// Names and link forms of images stored beside a document. The folder and file names are a format
// shared with the preview, which resolves the relative links, and with the cloud upload, which finds a
// document's local images through them.

/** The extensions counted as images, lower case. */
export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'avif', 'ico'] as const;

const IMAGE_EXTENSION_SET: ReadonlySet<string> = new Set(IMAGE_EXTENSIONS);

const EXTENSION_OF_MIME: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/svg+xml': 'svg',
  'image/bmp': 'bmp',
  'image/avif': 'avif',
  'image/x-icon': 'ico',
};

const MIME_OF_EXTENSION: Readonly<Record<string, string>> = {
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.bmp': 'image/bmp',
  '.avif': 'image/avif',
};

/** The file extension for an image type; png for any type not listed. */
export function extensionForMime(mime: string): string {
  return Object.hasOwn(EXTENSION_OF_MIME, mime) ? EXTENSION_OF_MIME[mime]! : 'png';
}

/** The image type of a picked file, from the text from its last "." on; image/png for anything else. */
export function mimeForPath(path: string): string {
  const dot = path.lastIndexOf('.');
  const extension = dot < 0 ? '' : path.slice(dot).toLowerCase();
  return Object.hasOwn(MIME_OF_EXTENSION, extension) ? MIME_OF_EXTENSION[extension]! : 'image/png';
}

/** Whether a file is an image, by its type or by the extension of its name. */
export function isImageFile(name: string, mime: string): boolean {
  if (mime.startsWith('image/')) return true;
  const dot = name.lastIndexOf('.');
  return dot >= 0 && IMAGE_EXTENSION_SET.has(name.slice(dot + 1).toLowerCase());
}

const two = (n: number) => String(n).padStart(2, '0');

/** The local time as YYYYMMDD-HHMMSS. */
export function imageTimestamp(now: Date = new Date()): string {
  const date = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  return `${date}-${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
}

/** "image-" + time stamp, "-" + index when above 0, "." + extension. */
export function imageFileName(stamp: string, index: number, extension: string): string {
  return `image-${stamp}${index > 0 ? `-${index}` : ''}.${extension}`;
}

/**
 * The name of one image of a paste, drop or pick: its position among them (from 0) keeps the images of
 * one action apart, as they share the second.
 */
export function generateImageName(mime: string, index = 0, now: Date = new Date()): string {
  return imageFileName(imageTimestamp(now), index, extensionForMime(mime));
}

/**
 * The `attempt`-th alternative of a taken name: "-1", "-2", ... before the extension. Attempt 0 is the
 * name itself.
 */
export function numberedName(name: string, attempt: number): string {
  if (attempt === 0) return name;
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? `${name}-${attempt}` : `${name.slice(0, dot)}-${attempt}${name.slice(dot)}`;
}

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

/** The document's name without its last extension, followed by ".assets". */
export function assetDirName(docPath: string): string {
  const name = docPath.slice(lastSeparator(docPath) + 1);
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.assets`;
}

/** The folder beside the document that holds its images: /notes/plan.final.md gives /notes/plan.final.assets. */
export function assetDirOf(docPath: string): string {
  const at = lastSeparator(docPath);
  if (at < 0) return assetDirName(docPath);
  const separator = docPath.includes('/') ? '/' : '\\';
  return docPath.slice(0, at) + separator + assetDirName(docPath);
}

/** The link target of a stored image, relative to the document's folder; always with "/". */
export function relativeImageUrl(docPath: string, fileName: string): string {
  return `${assetDirName(docPath)}/${fileName}`;
}

/** A file inside the asset folder, with the folder's own separator and none doubled. */
export function joinAssetPath(folder: string, name: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

/** "![alt](target)"; a target with white space or parentheses goes in angle brackets. */
export function buildImageMarkdown(alt: string, url: string): string {
  const text = alt.trim() || 'image';
  const target = /[\s()]/.test(url) && !url.startsWith('<') ? `<${url}>` : url;
  return `![${text}](${target})`;
}

/** The standard base64 text of the bytes. */
export function toBase64(bytes: Uint8Array): string {
  // In slices: one call with every byte as an argument overflows the stack for a large image.
  const SLICE = 0x8000;
  let binary = '';
  for (let i = 0; i < bytes.length; i += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + SLICE));
  }
  return btoa(binary);
}

/** The bytes of a base64 text; throws for text that is not base64. */
export function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** "data:" + type + ";base64," + the bytes. */
export function toDataUrl(bytes: Uint8Array, mime: string): string {
  return `data:${mime};base64,${toBase64(bytes)}`;
}
