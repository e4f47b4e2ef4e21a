// The session snapshot: the open tabs, with the text of the unsaved ones, kept in local storage so
// that a crash or a killed process loses at most the last two seconds of typing. Written two seconds
// after the last change, and once more at the end of a run. Only a run that ended cleanly (the quit
// hand-shake, or a page unload with nothing unsaved) marks it so; any other snapshot is offered for
// recovery at the next start.
import { useUiStore, type SessionSnapshot, type SnapshotTab } from '../state/uiStore';
import type { Tab } from './tabStore';

export const SESSION_KEY = 'zuvra-markdown-session';
export const SNAPSHOT_DELAY_MS = 2000;
/** How many unsaved tabs the smaller second attempt keeps when the first write does not fit. */
const REDUCED_TABS = 20;

let pending: ReturnType<typeof setTimeout> | null = null;

function cancelPending(): void {
  if (pending !== null) clearTimeout(pending);
  pending = null;
}

// While the recovery offer is open the stored snapshot is the one offered, and stays until it is answered.
const offerOpen = () => useUiStore.getState().recoverySession !== null;

/** The stored snapshot, or null when there is none or it is not one. */
export function readSnapshot(): SessionSnapshot | null {
  let text: string | null;
  try {
    text = localStorage.getItem(SESSION_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    console.warn('[session] 快照读取失败', error);
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const snapshot = value as SessionSnapshot;
  if (snapshot.version !== 1 || !Array.isArray(snapshot.tabs)) return null;
  return snapshot;
}

/**
 * The engine's local storage holds at most this many bytes for the program, a character taking one or
 * two: a record whose texts alone have more characters cannot fit.
 */
export const STORAGE_QUOTA_BYTES = 5 * 1024 * 1024;

/** Whether the record of `tabs` is sure not to fit, told without writing it out: a large text's record is tens of megabytes. */
const cannotFit = (tabs: readonly SnapshotTab[]) => tabs.reduce((sum, tab) => sum + tab.content.length, 0) > STORAGE_QUOTA_BYTES;

function store(snapshot: SessionSnapshot): void {
  if (cannotFit(snapshot.tabs)) throw new DOMException('the session record is larger than local storage holds', 'QuotaExceededError');
  localStorage.setItem(SESSION_KEY, JSON.stringify(snapshot));
}

/** Stores `snapshot`; when it does not fit, once more with only the first 20 unsaved tabs. */
export function writeSnapshot(snapshot: SessionSnapshot): void {
  try {
    store(snapshot);
  } catch (error) {
    console.warn('[session] 快照写入失败，尝试精简', error);
    const tabs = snapshot.tabs.filter((tab) => tab.dirty).slice(0, REDUCED_TABS);
    try {
      store({ ...snapshot, tabs });
    } catch {
      // Nothing smaller is worth keeping; the previous snapshot stays.
    }
  }
}

/** A tab as the snapshot keeps it: the text only while unsaved, and the file's state as the tab knew it. */
function snapshotTab(tab: Tab): SnapshotTab {
  const kept: SnapshotTab = { id: tab.id, path: tab.path, name: tab.name, content: tab.dirty ? tab.content : '', dirty: tab.dirty };
  if (tab.path !== null && tab.disk) {
    kept.mtimeMs = tab.disk.mtimeMs;
    kept.size = tab.disk.size;
  }
  return kept;
}

function makeSnapshot(tabs: readonly Tab[], activeId: string | null, rootPath: string | null, shuttingDown: boolean): SessionSnapshot {
  return { version: 1, savedAt: Date.now(), shuttingDown, tabs: tabs.map(snapshotTab), activeId, rootPath };
}

/** Writes a snapshot of these values `delay` ms from now, replacing any write still pending. */
export function scheduleSnapshot(tabs: readonly Tab[], activeId: string | null, rootPath: string | null, delay = SNAPSHOT_DELAY_MS): void {
  cancelPending();
  pending = setTimeout(() => {
    pending = null;
    if (!offerOpen()) writeSnapshot(makeSnapshot(tabs, activeId, rootPath, false));
  }, delay);
}

/** Writes a snapshot now, with `shuttingDown` telling whether the run ends cleanly. */
export function flushSnapshot(tabs: readonly Tab[], activeId: string | null, rootPath: string | null, shuttingDown: boolean): void {
  cancelPending();
  if (!offerOpen()) writeSnapshot(makeSnapshot(tabs, activeId, rootPath, shuttingDown));
}

/** Removes the stored snapshot. */
export function clearSnapshot(): void {
  cancelPending();
  try {
    localStorage.removeItem(SESSION_KEY);
  } catch {
    // a storage that cannot be written holds nothing to offer either
  }
}

/** Whether the last run left something to restore: not ended cleanly, with unsaved text or files. */
export function needsRecovery(): boolean {
  const snapshot = readSnapshot();
  if (!snapshot || snapshot.shuttingDown) return false;
  return snapshot.tabs.some((tab) => tab?.dirty || tab?.path);
}

// The quit hand-shake settles the end of the run itself; the unload that follows it is clean.
let quitSettled = false;

/** Called by the quit hand-shake right before the process is ended. */
export function markQuitSettled(): void {
  quitSettled = true;
}

/**
 * The snapshot of the page's unload. A reload or any other unload while text is unsaved is no clean
 * end: the next start offers the text again. Only the quit hand-shake, or nothing unsaved, is clean.
 */
export function flushAtUnload(tabs: readonly Tab[], activeId: string | null, rootPath: string | null): void {
  flushSnapshot(tabs, activeId, rootPath, quitSettled || !tabs.some((tab) => tab.dirty));
}

/** What a snapshot is made of: the open tabs, the active one and the workspace folder. */
export interface SessionState {
  tabs: readonly Tab[];
  activeId: string | null;
  rootPath: string | null;
}
