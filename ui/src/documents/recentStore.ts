// The recently opened files and folders, newest first, kept across restarts in local storage.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { baseName } from './paths';

export interface RecentEntry {
  path: string;
  name: string;
  /** When it was last added, milliseconds since the Unix epoch. */
  at: number;
}

export interface RecentState {
  files: RecentEntry[];
  folders: RecentEntry[];
  /** Puts the file first with the time now, dropping its older entry; at most 20 are kept. */
  addFile: (path: string) => void;
  addFolder: (path: string) => void;
  removeFile: (path: string) => void;
  removeFolder: (path: string) => void;
  /** The entry of `oldPath` takes the new path and name and keeps its time and place. */
  renameFile: (oldPath: string, newPath: string) => void;
  clearFiles: () => void;
  clearFolders: () => void;
}

export const RECENT_STORAGE_KEY = 'zuvra-markdown-recent';
const RECORD_VERSION = 2;
export const RECENT_LIMIT = 20;

/**
 * The identity of a recent entry. Paths compare exactly: on this system letter case makes two files,
 * and "\" is a character of a name, not a separator.
 */
export const recentKey = (path: string) => path;

function withoutRepeats(entries: RecentEntry[]): RecentEntry[] {
  const seen = new Set<string>();
  return entries.filter((entry) => {
    const key = recentKey(entry.path);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

const entriesOf = (value: unknown): RecentEntry[] =>
  Array.isArray(value)
    ? value.filter((e): e is RecentEntry => typeof e === 'object' && e !== null && typeof e.path === 'string')
    : [];

const withFirst = (entries: RecentEntry[], path: string): RecentEntry[] =>
  [{ path, name: baseName(path), at: Date.now() }, ...without(entries, path)].slice(0, RECENT_LIMIT);

const without = (entries: RecentEntry[], path: string) => entries.filter((e) => recentKey(e.path) !== recentKey(path));

export const useRecentStore = create<RecentState>()(
  persist(
    (set) => ({
      files: [],
      folders: [],
      addFile: (path) => set((state) => ({ files: withFirst(state.files, path) })),
      addFolder: (path) => set((state) => ({ folders: withFirst(state.folders, path) })),
      removeFile: (path) => set((state) => ({ files: without(state.files, path) })),
      removeFolder: (path) => set((state) => ({ folders: without(state.folders, path) })),
      renameFile: (oldPath, newPath) =>
        set((state) => ({
          files: withoutRepeats(
            state.files.map((e) => (recentKey(e.path) === recentKey(oldPath) ? { ...e, path: newPath, name: baseName(newPath) } : e)),
          ),
        })),
      clearFiles: () => set({ files: [] }),
      clearFolders: () => set({ folders: [] }),
    }),
    {
      name: RECENT_STORAGE_KEY,
      version: RECORD_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ files: state.files, folders: state.folders }),
      migrate: (stored) => {
        const record = (typeof stored === 'object' && stored !== null ? stored : {}) as Record<string, unknown>;
        return {
          files: withoutRepeats(entriesOf(record.files)).slice(0, RECENT_LIMIT),
          folders: withoutRepeats(entriesOf(record.folders)).slice(0, RECENT_LIMIT),
        } as RecentState;
      },
    },
  ),
);

/** Empties both lists, as the clear-recent command and links do, without asking. */
export function clearRecent(): void {
  const store = useRecentStore.getState();
  store.clearFiles();
  store.clearFolders();
}
