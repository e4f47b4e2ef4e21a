// Notices when another program changes the file of an open document. Polls the files' modification
// time and size, and reads a changed file to tell the user what changed. Every write of the program's
// own refreshes its path, so the program's own saves are never taken for a change by someone else.
//
// The watcher and the save-time check of `saving.ts` share what the tab knows of its file (`Tab.disk`):
// a path seen for the first time starts from the state the tab read or wrote, so a change that lands
// between opening (or restoring) a document and the first poll is still reported, and a reload or an
// ignore moves what the tab knows along with the watcher's baseline.
import { statFiles as statFilesCommand } from '../bridge';
import type { ExternalChange } from '../state/uiStore';
import { readText, sameDiskState, type DiskState } from './fileAccess';
import { flushPendingText, useTabStore } from './tabStore';

/** How often the files are looked at. */
export const POLL_MS = 3000;
/** Larger files are reported without their text. */
export const MAX_COMPARED_BYTES = 4 * 1024 * 1024;

/** One path's state, as `statFiles` answers it. */
export interface FileStatus {
  path: string;
  mtimeMs: number;
  size: number;
  exists: boolean;
}

/** The state of each path, in input order; no call at all for no paths. */
export async function statFiles(list: readonly string[]): Promise<FileStatus[]> {
  if (list.length === 0) return [];
  const answer = await statFilesCommand([...list]);
  return (answer ?? []).map((s) => ({ path: s.path, mtimeMs: s.mtime_ms, size: s.size, exists: s.exists }));
}

type ChangeHandler = (change: ExternalChange) => void;

const baselines = new Map<string, DiskState>();
const suspended = new Set<string>();
// Refreshed after a write of the program's own: the next state seen is taken as known as it is.
const refreshed = new Set<string>();
let paths: string[] = [];
let handler: ChangeHandler | null = null;
let timer: ReturnType<typeof setInterval> | null = null;

const tabOf = (path: string) => useTabStore.getState().findByPath(path);

function firstSight(path: string, now: DiskState): DiskState {
  if (refreshed.delete(path)) return now;
  return tabOf(path)?.disk ?? now;
}

async function check({ path, mtimeMs, size }: FileStatus): Promise<void> {
  const now: DiskState = { mtimeMs, size };
  let known = baselines.get(path);
  if (!known) {
    known = firstSight(path, now);
    baselines.set(path, known);
  }
  if (sameDiskState(known, now)) return;
  // The tab itself read or wrote this very state (a save that crossed this poll).
  const knownByTab = tabOf(path)?.disk;
  if (knownByTab && sameDiskState(knownByTab, now)) {
    baselines.set(path, now);
    return;
  }
  if (size > MAX_COMPARED_BYTES) {
    baselines.set(path, now);
    handler?.({ path, diskContent: null, disk: now });
    return;
  }
  let read;
  try {
    read = await readText(path);
  } catch {
    return; // the baseline stays, so the next poll tries again
  }
  if (!paths.includes(path) || suspended.has(path)) return;
  baselines.set(path, now);
  const tab = tabOf(path);
  if (tab && !tab.dirty && tab.content === read.text) {
    useTabStore.getState().setDiskState(tab.id, now);
    return;
  }
  handler?.({ path, diskContent: read.text, disk: now, lossy: read.lossy });
}

export const watcher = {
  /** Keeps `onChange` and starts polling; a second start only replaces the handler. */
  start(onChange: ChangeHandler): void {
    handler = onChange;
    timer ??= setInterval(() => void watcher.poll(), POLL_MS);
  },
  /** Stops polling and forgets the handler. */
  stop(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
    handler = null;
  },
  /** The paths to watch; what is known about any other path is forgotten. */
  setPaths(list: readonly string[]): void {
    paths = [...list];
    const keep = new Set(paths);
    for (const path of baselines.keys()) if (!keep.has(path)) baselines.delete(path);
    for (const path of suspended) if (!keep.has(path)) suspended.delete(path);
    for (const path of refreshed) if (!keep.has(path)) refreshed.delete(path);
  },
  /** Forgets the path's baseline and suspension: its next state is taken as known without a report. */
  refresh(path: string): void {
    baselines.delete(path);
    suspended.delete(path);
    refreshed.add(path);
  },
  /** Takes `state` as the path's known state (the state its text was just read at). */
  know(path: string, state: DiskState): void {
    baselines.set(path, state);
    suspended.delete(path);
    refreshed.delete(path);
  },
  /** Forgets the path's baseline: the next poll starts again from what its tab knows of the file. */
  forget(path: string): void {
    baselines.delete(path);
    refreshed.delete(path);
  },
  /** No changes of the path are reported until it is refreshed or leaves the list. */
  suspend(path: string): void {
    suspended.add(path);
  },
  /** One look at every watched file; the timer runs it every `POLL_MS`. */
  async poll(): Promise<void> {
    if (!handler || paths.length === 0) return;
    let answers: FileStatus[];
    try {
      answers = await statFiles(paths);
    } catch (error) {
      console.warn('[watcher] 状态查询失败', error);
      return;
    }
    for (const answer of answers) {
      if (!answer.exists || suspended.has(answer.path)) continue;
      await check(answer);
    }
  },
};

/** "重新加载": the tab takes the disk's text and is clean; the file's state is the known one. */
export function reloadFromDisk(change: ExternalChange): void {
  const tab = tabOf(change.path);
  if (tab && typeof change.diskContent === 'string') {
    flushPendingText();
    const store = useTabStore.getState();
    store.updateContent(tab.id, change.diskContent);
    store.setDirty(tab.id, false);
    store.setDiskState(tab.id, change.disk, change.lossy ?? false);
  }
  if (change.disk) watcher.know(change.path, change.disk);
  else watcher.refresh(change.path);
}

/**
 * "忽略": no more reports for the file until the program saves it. The user has seen the disk's
 * version and keeps their own text, so saving over that version needs no further question.
 */
export function ignoreExternalChange(change: ExternalChange): void {
  watcher.suspend(change.path);
  const tab = tabOf(change.path);
  if (tab && change.disk) useTabStore.getState().setDiskState(tab.id, change.disk);
}
