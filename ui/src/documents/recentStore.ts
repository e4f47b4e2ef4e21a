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
}

export const RECENT_STORAGE_KEY = 'zuvra-markdown-recent';
const RECORD_VERSION = 2;
const LIMIT = 20;

/** Recent entries are one file however the path is written: separators and letter case do not count. */
export const recentKey = (path: string) => path.replaceAll('\\', '/').toLowerCase();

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

export const useRecentStore = create<RecentState>()(
  persist(
    (set) => ({
      files: [],
      folders: [],
      addFile: (path) =>
        set((state) => ({
          files: [{ path, name: baseName(path), at: Date.now() }, ...state.files.filter((e) => recentKey(e.path) !== recentKey(path))].slice(0, LIMIT),
        })),
    }),
    {
      name: RECENT_STORAGE_KEY,
      version: RECORD_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ files: state.files, folders: state.folders }),
      migrate: (stored) => {
        const record = (typeof stored === 'object' && stored !== null ? stored : {}) as Record<string, unknown>;
        return {
          files: withoutRepeats(entriesOf(record.files)).slice(0, LIMIT),
          folders: withoutRepeats(entriesOf(record.folders)).slice(0, LIMIT),
        } as RecentState;
      },
    },
  ),
);
