// The open documents in tab order and the active one. The store holds document text; the native side
// never does. Memory only: crash recovery keeps its own copy.
import { create } from 'zustand';
import { translate } from '../i18n';
import type { TextEncodingName } from './decode';
import { readDocument, warnIfUnreadable, type DiskState } from './fileAccess';
import { baseName } from './paths';
import { useRecentStore } from './recentStore';

export interface Tab {
  id: string;
  /** Absolute path as given; null for a document never saved. */
  path: string | null;
  name: string;
  content: string;
  dirty: boolean;
  /** How the file was encoded when it was read from disk; saving does not change it. */
  encoding?: TextEncodingName;
  cloudDocKey?: string;
  /** The file's state when this tab last read or wrote it; a different state means someone else wrote. */
  disk?: DiskState;
  /** The text was read with loss (see `DecodedText.lossy`): it is not written back without asking. */
  lossy?: boolean;
}

export interface TabState {
  tabs: Tab[];
  activeId: string | null;

  newTab: (name?: string, content?: string, path?: string | null) => string;
  openPath: (path: string) => Promise<boolean>;
  openCloudTab: (path: string, name: string, content: string, cloudDocKey: string) => Promise<boolean>;
  closeTab: (id: string) => void;
  setActive: (id: string) => void;
  updateContent: (id: string, text: string) => void;
  markSaved: (id: string, path: string) => void;
  setDirty: (id: string, dirty: boolean) => void;
  /** Records what the tab now knows of its file: the state it read or wrote, and whether reading lost text. */
  setDiskState: (id: string, disk: DiskState | undefined, lossy?: boolean) => void;
  renamePathInTabs: (oldPath: string, newPath: string) => void;
  closeByPath: (path: string) => void;
  findByPath: (path: string) => Tab | null;
  activeTab: () => Tab | null;
  cycleTab: (step: 1 | -1) => void;
  switchToIndex: (index: number) => void;
}

/** The name of every new document, in the current language. */
export const untitledName = () => `${translate('未命名')}.md`;

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `tab-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
}

// Opens of a path still reading its file: a second open of the same path waits for the first.
const opening = new Map<string, Promise<boolean>>();

export const useTabStore = create<TabState>()((set, get) => {
  const change = (id: string, patch: (tab: Tab) => Partial<Tab>) =>
    set((state) => ({ tabs: state.tabs.map((tab) => (tab.id === id ? { ...tab, ...patch(tab) } : tab)) }));

  const append = (tab: Tab) => set((state) => ({ tabs: [...state.tabs, tab], activeId: tab.id }));

  async function readAndAppend(path: string): Promise<boolean> {
    let read;
    try {
      read = await readDocument(path);
    } catch (error) {
      console.error('[tabStore] 打开文件失败', path, error);
      return false;
    }
    const { text, encoding, lossy, disk } = read;
    // Another open of this path may have finished while this one was reading.
    const existing = get().findByPath(path);
    if (existing) {
      set({ activeId: existing.id });
      return true;
    }
    append({ id: newId(), path, name: baseName(path), content: text, dirty: false, encoding, disk, lossy });
    useRecentStore.getState().addFile(path);
    void warnIfUnreadable(path, text, encoding);
    return true;
  }

  return {
    tabs: [],
    activeId: null,

    newTab: (name = untitledName(), content = '', path = null) => {
      const id = newId();
      append({ id, path, name, content, dirty: false });
      return id;
    },

    openPath: (path) => {
      const existing = get().findByPath(path);
      if (existing) {
        set({ activeId: existing.id });
        return Promise.resolve(true);
      }
      const pending = opening.get(path);
      if (pending) return pending;
      const started = readAndAppend(path).finally(() => opening.delete(path));
      opening.set(path, started);
      return started;
    },

    openCloudTab: async (path, name, content, cloudDocKey) => {
      const existing = get().findByPath(path);
      if (existing) {
        set({ activeId: existing.id });
        if (!existing.cloudDocKey) change(existing.id, () => ({ cloudDocKey }));
        return true;
      }
      append({ id: newId(), path, name, content, dirty: false, cloudDocKey });
      useRecentStore.getState().addFile(path);
      return true;
    },

    closeTab: (id) =>
      set((state) => {
        const index = state.tabs.findIndex((tab) => tab.id === id);
        if (index < 0) return state;
        const tabs = state.tabs.filter((tab) => tab.id !== id);
        if (state.activeId !== id) return { tabs };
        const next = tabs[Math.min(index, tabs.length - 1)];
        return { tabs, activeId: next ? next.id : null };
      }),

    setActive: (activeId) => set({ activeId }),

    updateContent: (id, content) => change(id, () => ({ content, dirty: true })),

    markSaved: (id, path) => change(id, () => ({ path, name: baseName(path), dirty: false })),

    setDirty: (id, dirty) => {
      if (get().tabs.find((tab) => tab.id === id)?.dirty !== dirty) change(id, () => ({ dirty }));
    },

    setDiskState: (id, disk, lossy) => change(id, (tab) => ({ disk, lossy: lossy ?? tab.lossy })),

    renamePathInTabs: (oldPath, newPath) =>
      set((state) => ({
        tabs: state.tabs.map((tab) => (tab.path === oldPath ? { ...tab, path: newPath, name: baseName(newPath) } : tab)),
      })),

    closeByPath: (path) => {
      const tab = get().findByPath(path);
      if (tab) get().closeTab(tab.id);
    },

    findByPath: (path) => get().tabs.find((tab) => tab.path === path) ?? null,

    activeTab: () => {
      const { tabs, activeId } = get();
      return tabs.find((tab) => tab.id === activeId) ?? null;
    },

    cycleTab: (step) => {
      const { tabs, activeId } = get();
      if (tabs.length === 0) return;
      const index = tabs.findIndex((tab) => tab.id === activeId);
      const next = tabs[(index + step + tabs.length) % tabs.length];
      if (next) set({ activeId: next.id });
    },

    switchToIndex: (index) => {
      const tab = get().tabs[index];
      if (Number.isInteger(index) && index >= 0 && tab) set({ activeId: tab.id });
    },
  };
});

// The editor keeps the text being typed in its own state and hands it over after a pause; whoever reads
// a tab's content for keeps (saving, quitting) first asks it to hand over what it still holds.
let pendingTextFlush: (() => void) | null = null;

/** Installs (or removes, with null) the function that writes the editor's unsent text into the store. */
export function setPendingTextFlusher(flush: (() => void) | null): void {
  pendingTextFlush = flush;
}

/** Makes every tab's `content` current. */
export function flushPendingText(): void {
  pendingTextFlush?.();
}
