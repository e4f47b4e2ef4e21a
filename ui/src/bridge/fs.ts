// Typed calls of the file-system family. Paths are absolute; a path outside the scope rejects with
// "forbidden path: " and the path, any other failure with a text naming the path and the system error.
import { invoke } from './transport';

/** Status of a path. Kind and size describe what a link points to; `isSymlink` the path itself. */
export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Last modification, milliseconds since the Unix epoch. */
  mtime: number;
  /** Last access, milliseconds since the Unix epoch. */
  atime: number;
  /** The POSIX mode bits, file type included. */
  mode: number;
  /** Device and inode: equal for two paths that name one file. */
  dev: number;
  ino: number;
}

/** One entry of a folder listing; a link is described by what it points to and has `isSymlink`. */
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** Whether a file or folder exists at `path` (a dangling link does not count). */
export const exists = (path: string) => invoke<boolean>('fs|exists', { path });

export const stat = (path: string) => invoke<FileInfo>('fs|stat', { path });

/** The folder's entries, sorted by name. */
export const readDir = (path: string) => invoke<DirEntry[]>('fs|read_dir', { path });

/** The file's bytes, as they are on disk. */
export async function readFile(path: string): Promise<Uint8Array> {
  const bytes = await invoke<unknown>('fs|read_file', { path });
  if (!(bytes instanceof Uint8Array)) throw `fs|read_file answered no bytes for ${path}`;
  return bytes;
}

/** The file's text; rejects for a file that is not valid UTF-8 (read other encodings with `readFile`). */
export const readTextFile = (path: string) => invoke<string>('fs|read_text_file', { path });

/** Replaces the file's content with `bytes` in one step: on failure the old content stays. */
export const writeFile = (path: string, bytes: Uint8Array) => invoke<null>('fs|write_file', { path }, bytes);

/**
 * Creates a new file holding `bytes`: true once written, false when the name is already taken (nothing
 * is replaced then); rejects for any other failure.
 */
export async function createNewFile(path: string, bytes: Uint8Array): Promise<boolean> {
  try {
    await invoke<null>('fs|write_file', { path, createNew: true }, bytes);
    return true;
  } catch (error) {
    // EEXIST, by number: the system's wording of the error follows the user's language.
    if (typeof error === 'string' && error.endsWith('(os error 17)')) return false;
    throw error;
  }
}

/** Replaces the file's content with `contents` as UTF-8, in one step like `writeFile`. */
export const writeTextFile = (path: string, contents: string) =>
  invoke<null>('fs|write_text_file', { path, contents });

/** Creates a folder; `recursive` also creates missing parents and accepts an existing folder. */
export const mkdir = (path: string, { recursive = false }: { recursive?: boolean } = {}) =>
  invoke<null>('fs|mkdir', { path, recursive });

/** Removes a file, a link or an empty folder; `recursive` removes a folder with its content. */
export const remove = (path: string, { recursive = false }: { recursive?: boolean } = {}) =>
  invoke<null>('fs|remove', { path, recursive });

/** Renames or moves an entry; an existing file of the new name is replaced. */
export const rename = (oldPath: string, newPath: string) => invoke<null>('fs|rename', { oldPath, newPath });

/** Copies a file's bytes and mode; an existing target is replaced in one step. */
export const copyFile = (fromPath: string, toPath: string) => invoke<null>('fs|copy_file', { fromPath, toPath });
