// Every way the interface touches the disk for documents: reading with encoding detection, writing
// UTF-8, conflict copies, free names, folder listings, pickers, and thin wrappers over the file
// operations. Writes go through the file family's atomic replace, so a failed write leaves the old file
// as it was. Failures reach the caller as rejections; the clipboard's own helper logs its refusals.
import { dialog, fs, opener } from '../bridge';
import { writeClipboardText } from '../widgets/clipboard';
import { translate } from '../i18n';
import { decodeBytes, invisibleRatio, type DecodedText } from './decode';
import { baseName, dirName, joinPath, MD_EXTENSIONS } from './paths';

/** One entry of the workspace tree; `children` only on folders, empty until the folder is listed. */
export interface FileNode {
  name: string;
  path: string;
  isDir: boolean;
  children?: FileNode[];
}

/** The last known state of a file on disk, to tell later whether someone else has changed it. */
export interface DiskState {
  mtimeMs: number;
  size: number;
}

/** Reads the whole file and decodes it. */
export async function readText(path: string): Promise<DecodedText> {
  return decodeBytes(await fs.readFile(path));
}

/**
 * Reads a document together with the file state it was read at. The state is taken before the read, so
 * a change that lands during the read counts as a later change, never as the state that was read.
 */
export async function readDocument(path: string): Promise<DecodedText & { disk: DiskState }> {
  const disk = await diskState(path);
  return { ...(await readText(path)), disk };
}

/** The file's modification time and size. */
export async function diskState(path: string): Promise<DiskState> {
  const info = await fs.stat(path);
  return { mtimeMs: info.mtime, size: info.size };
}

/** The file's current state, or null when nothing is there. */
export async function currentDiskState(path: string): Promise<DiskState | null> {
  return (await fs.exists(path)) ? diskState(path) : null;
}

export const sameDiskState = (a: DiskState, b: DiskState) => a.mtimeMs === b.mtimeMs && a.size === b.size;

const encoder = new TextEncoder();

/** Writes `text` as UTF-8 without a byte-order mark, creating the missing parent folders first. */
export async function writeText(path: string, text: string): Promise<void> {
  const folder = dirName(path);
  if (folder !== path && folder !== '' && !(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true });
  await fs.writeFile(path, encoder.encode(text));
}

/** Shows the "cannot be read" warning when at least 5 % of the text cannot be shown; never fails. */
export async function warnIfUnreadable(path: string, text: string, encoding: string): Promise<void> {
  const ratio = invisibleRatio(text);
  if (ratio < 0.05) return;
  const message = translate(
    '文件可能不是文本格式，或已损坏：\n{path}\n\n已尝试按 {encoding} 解码，仍有 {arg}% 的字符无法显示。建议用其它编辑器确认文件编码后另存为 UTF-8。',
    { path, encoding, arg: Math.round(ratio * 100) },
  );
  try {
    await dialog.message(message, { title: translate('无法正常读取'), kind: 'warning' });
  } catch {
    // The box is a courtesy; the document is open either way.
  }
}

const two = (n: number) => String(n).padStart(2, '0');

/** The target path with the conflict suffix of `now` before its extension (".md" for any case of md). */
export function conflictCopyPath(path: string, now: Date): string {
  const suffix = translate(' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})', {
    arg: String(now.getFullYear()).padStart(4, '0'),
    arg2: two(now.getMonth() + 1),
    arg3: two(now.getDate()),
    arg4: two(now.getHours()),
    arg5: two(now.getMinutes()),
  });
  const name = baseName(path);
  const folder = path.slice(0, path.length - name.length);
  const dot = name.lastIndexOf('.');
  if (dot < 0) return folder + name + suffix;
  const ext = name.slice(dot + 1);
  return folder + name.slice(0, dot) + suffix + '.' + (ext.toLowerCase() === 'md' ? 'md' : ext);
}

/** `path`, or the first of `path` with "-1", "-2", ... before its extension that nothing occupies. */
async function freePath(path: string): Promise<string> {
  if (!(await fs.exists(path))) return path;
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  const stem = path.slice(0, path.length - name.length) + (dot < 0 ? name : name.slice(0, dot));
  const ext = dot < 0 ? '' : name.slice(dot);
  for (let n = 1; ; n++) {
    const candidate = `${stem}-${n}${ext}`;
    if (!(await fs.exists(candidate))) return candidate;
  }
}

/**
 * Writes `text` to `path`; an existing file whose text differs is first kept beside it as a conflict copy
 * (never replacing another file). True when a copy was made.
 */
export async function writeWithConflictGuard(path: string, text: string): Promise<boolean> {
  if (!(await fs.exists(path))) {
    await writeText(path, text);
    return false;
  }
  const existing = await readText(path);
  if (existing.text === text) return false;
  await writeConflictCopy(path, existing.text);
  await writeText(path, text);
  return true;
}

/** Writes `text` as a conflict copy beside `path` (never replacing another file); answers the copy's path. */
export async function writeConflictCopy(path: string, text: string): Promise<string> {
  const copy = await freePath(conflictCopyPath(path, new Date()));
  await writeText(copy, text);
  return copy;
}

export const pathExists = (path: string) => fs.exists(path);

/** Writes a new file with `text`; creates no folders. */
/** Creates a new file holding `text`; rejects, replacing nothing, when the name is already taken. */
export async function createFile(path: string, text = ''): Promise<void> {
  if (!(await fs.createNewFile(path, encoder.encode(text)))) throw new Error(`${path} exists`);
}

export async function createFolder(path: string): Promise<void> {
  await fs.mkdir(path, { recursive: true });
}

/** Removes a file, or a folder with everything in it. */
export async function deletePath(path: string): Promise<void> {
  await fs.remove(path, { recursive: true });
}

/** Renames or moves; an existing file of the target name is replaced, so callers ask first. */
export async function renamePath(from: string, to: string): Promise<void> {
  await fs.rename(from, to);
}

export async function revealInFileManager(path: string): Promise<void> {
  await opener.revealItemInDir(path);
}

/** Writes plain text to the clipboard; false when it cannot get there. */
export const copyText = (text: string): Promise<boolean> => writeClipboardText(text);

/** The first of base.ext, base (2).ext, base (3).ext, ... that does not exist in `folder` (a name). */
export async function uniqueName(folder: string, base: string, ext: string): Promise<string> {
  for (let n = 1; ; n++) {
    const name = n === 1 ? `${base}.${ext}` : `${base} (${n}).${ext}`;
    if (!(await fs.exists(joinPath(folder, name)))) return name;
  }
}

const HIDDEN_FOLDERS: ReadonlySet<string> = new Set([
  'node_modules',
  '.git',
  '.svn',
  '.idea',
  '.vscode',
  'dist',
  'build',
  'target',
  '.cache',
]);

const byName = new Intl.Collator('zh-Hans-CN', { numeric: true });

/** One level of `folder`: hidden and tool folders left out, folders first, names in natural order. */
export async function listDir(folder: string): Promise<FileNode[]> {
  const entries = await fs.readDir(folder);
  return entries
    .filter((entry) => !entry.name.startsWith('.') && !(entry.isDirectory && HIDDEN_FOLDERS.has(entry.name)))
    .map((entry): FileNode => {
      const path = joinPath(folder, entry.name);
      return entry.isDirectory ? { name: entry.name, path, isDir: true, children: [] } : { name: entry.name, path, isDir: false };
    })
    .sort((a, b) => (a.isDir === b.isDir ? byName.compare(a.name, b.name) : a.isDir ? -1 : 1));
}

export const pickFolder = () => dialog.open({ title: translate('打开文件夹'), directory: true });

export const pickMarkdownFile = () =>
  dialog.open({ title: translate('打开 Markdown 文件'), filters: [{ name: 'Markdown', extensions: [...MD_EXTENSIONS] }] });

export const pickSavePath = (defaultName: string) =>
  dialog.save({
    title: translate('保存文件'),
    defaultPath: defaultName,
    filters: [{ name: 'Markdown', extensions: ['md', 'markdown'] }],
  });
