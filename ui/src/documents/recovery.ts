// Crash recovery: reopens what the last run left in its session snapshot. Unsaved documents come
// back with their stored text, saved ones are read again from disk.
import type { SessionSnapshot, SnapshotTab } from '../state/uiStore';
import type { DiskState } from './fileAccess';
import { useTabStore } from './tabStore';
import { watcher } from './watcher';

/** The stored text of a tab worth restoring as text: unsaved and not empty. */
const storedText = (tab: SnapshotTab): string | null =>
  tab.dirty && typeof tab.content === 'string' && tab.content !== '' ? tab.content : null;

/** The file's state when the snapshot was written, when the snapshot kept it. */
function storedDiskState(tab: SnapshotTab): DiskState | undefined {
  return typeof tab.mtimeMs === 'number' && typeof tab.size === 'number' ? { mtimeMs: tab.mtimeMs, size: tab.size } : undefined;
}

/** How many stored tabs hold unsaved text. */
export const unsavedCount = (snapshot: SessionSnapshot) => snapshot.tabs.filter((tab) => tab?.dirty).length;

/**
 * Puts unsaved text back into a tab. The tab knows its file as it was when the text was stored, so a
 * file changed since is neither autosaved over nor missed by the watcher: its next poll offers the
 * disk's text.
 */
function restoreText(tab: SnapshotTab, text: string): void {
  const store = useTabStore.getState();
  const path = typeof tab.path === 'string' && tab.path !== '' ? tab.path : null;
  // A file already open (the start-up file, for instance) takes the text in its own tab: one tab per path.
  const open = path ? store.findByPath(path) : null;
  let id: string;
  if (open) {
    id = open.id;
    store.updateContent(id, text);
  } else {
    id = store.newTab(String(tab.name ?? ''), text, path);
  }
  store.setDirty(id, true);
  if (path) {
    store.setDiskState(id, storedDiskState(tab));
    watcher.forget(path);
  }
}

/**
 * Restores the snapshot's workspace folder (through `openFolder`, which leaves the recent list alone)
 * and its tabs in order, after any tab already open. Rejects when a step fails; what was restored
 * until then stays.
 */
export async function restoreSession(snapshot: SessionSnapshot, openFolder: (path: string) => Promise<void>): Promise<void> {
  if (typeof snapshot.rootPath === 'string' && snapshot.rootPath !== '') await openFolder(snapshot.rootPath);
  for (const tab of snapshot.tabs) {
    if (!tab || typeof tab !== 'object') continue;
    const text = storedText(tab);
    if (text !== null) restoreText(tab, text);
    else if (typeof tab.path === 'string' && tab.path !== '') await useTabStore.getState().openPath(tab.path);
  }
}
