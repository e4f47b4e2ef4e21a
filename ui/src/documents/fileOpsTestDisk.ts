// The bridge's file family over a real temporary folder, for the tests of the workspace operations:
// renames, links and folder listings behave as the disk makes them, not as a fake imagines them.
import { mkdtempSync, rmSync } from 'node:fs';
import * as nodeFs from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { vi } from 'vitest';

export const answers = {
  /** What every OK / Cancel question answers. */
  confirm: true,
  asked: [] as string[],
};

let root = '';

/** A fresh empty folder for one test. */
export function freshRoot(): string {
  if (root) rmSync(root, { recursive: true, force: true });
  root = mkdtempSync(join(tmpdir(), 'zuvra-tree-'));
  answers.confirm = true;
  answers.asked = [];
  return root;
}

const failure = (error: unknown) => {
  throw (error as Error).message;
};

export const diskBridge = {
  fs: {
    exists: vi.fn((path: string) => nodeFs.stat(path).then(() => true, () => false)),
    stat: vi.fn(async (path: string) => {
      const info = await nodeFs.stat(path).catch(failure);
      return {
        isFile: info.isFile(),
        isDirectory: info.isDirectory(),
        isSymlink: false,
        size: info.size,
        mtime: info.mtimeMs,
        atime: info.atimeMs,
        mode: info.mode,
        dev: info.dev,
        ino: info.ino,
      };
    }),
    readDir: vi.fn(async (path: string) =>
      (await nodeFs.readdir(path, { withFileTypes: true }).catch(failure)).map((entry) => ({
        name: entry.name,
        isDirectory: entry.isDirectory(),
        isFile: entry.isFile(),
        isSymlink: entry.isSymbolicLink(),
      })),
    ),
    readFile: vi.fn(async (path: string) => new Uint8Array(await nodeFs.readFile(path).catch(failure))),
    writeFile: vi.fn(async (path: string, bytes: Uint8Array) => {
      await nodeFs.writeFile(path, bytes).catch(failure);
      return null;
    }),
    // Exclusive creation, as the native write with `createNew` does it.
    createNewFile: vi.fn(async (path: string, bytes: Uint8Array) => {
      try {
        await nodeFs.writeFile(path, bytes, { flag: 'wx' });
        return true;
      } catch (error) {
        if ((error as NodeJS.ErrnoException).code === 'EEXIST') return false;
        return failure(error);
      }
    }),
    mkdir: vi.fn(async (path: string, { recursive = false } = {}) => {
      await nodeFs.mkdir(path, { recursive }).catch(failure);
      return null;
    }),
    remove: vi.fn(async (path: string, { recursive = false } = {}) => {
      await nodeFs.rm(path, { recursive }).catch(failure);
      return null;
    }),
    rename: vi.fn(async (from: string, to: string) => {
      await nodeFs.rename(from, to).catch(failure);
      return null;
    }),
  },
  dialog: {
    confirm: vi.fn(async (text: string) => {
      answers.asked.push(text);
      return answers.confirm;
    }),
    message: vi.fn(async () => undefined),
    open: vi.fn(async () => null),
    save: vi.fn(async () => null),
  },
  opener: { revealItemInDir: vi.fn(async () => null) },
};
