// An in-memory disk behind the bridge's file and dialog families, for tests of the document code.
import { vi } from 'vitest';

export interface FakeFile {
  bytes: Uint8Array;
  mtime: number;
}

export const disk = new Map<string, FakeFile>();
let clock = 1_000;

export const dialogAnswers = {
  /** What the save picker answers. */
  savePath: null as string | null,
  /** What every OK / Cancel question answers. */
  confirm: true,
  asked: [] as string[],
};

/** A write that fails when the path matches. */
export const failingWrites = new Set<string>();

export function putFile(path: string, content: string | Uint8Array): void {
  const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
  disk.set(path, { bytes, mtime: ++clock });
}

export const textOf = (path: string) => new TextDecoder().decode(disk.get(path)?.bytes);

export function resetDisk(): void {
  disk.clear();
  failingWrites.clear();
  dialogAnswers.savePath = null;
  dialogAnswers.confirm = true;
  dialogAnswers.asked = [];
}

function entry(path: string): FakeFile {
  const file = disk.get(path);
  if (!file) throw `failed to read ${path}: No such file or directory`;
  return file;
}

export const fakeBridge = {
  fs: {
    exists: vi.fn(async (path: string) => disk.has(path) || [...disk.keys()].some((p) => p.startsWith(path + '/'))),
    stat: vi.fn(async (path: string) => {
      const file = entry(path);
      return { isFile: true, isDirectory: false, isSymlink: false, size: file.bytes.length, mtime: file.mtime, atime: 0, mode: 0o100644 };
    }),
    readFile: vi.fn(async (path: string) => entry(path).bytes),
    writeFile: vi.fn(async (path: string, bytes: Uint8Array) => {
      if (failingWrites.has(path)) throw `failed to write ${path}: No space left on device`;
      putFile(path, bytes);
      return null;
    }),
    mkdir: vi.fn(async () => null),
    readDir: vi.fn(async () => []),
    remove: vi.fn(async () => null),
    rename: vi.fn(async () => null),
  },
  dialog: {
    save: vi.fn(async () => dialogAnswers.savePath),
    open: vi.fn(async () => null),
    message: vi.fn(async () => undefined),
    confirm: vi.fn(async (text: string) => {
      dialogAnswers.asked.push(text);
      return dialogAnswers.confirm;
    }),
  },
  opener: { revealItemInDir: vi.fn(async () => null) },
  statFiles: vi.fn(async (paths: string[]) =>
    paths.map((path) => {
      const file = disk.get(path);
      return file
        ? { path, mtime_ms: file.mtime, size: file.bytes.length, exists: true }
        : { path, mtime_ms: 0, size: 0, exists: false };
    }),
  ),
};
