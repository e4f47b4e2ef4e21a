// The file states the program takes as known for the open documents. Every write of the program's own
// refreshes its path here, so the program's own saves are never taken for a change by someone else.
import type { DiskState } from './fileAccess';

const baselines = new Map<string, DiskState>();
const suspended = new Set<string>();
let paths: string[] = [];

export const watcher = {
  /** The paths to watch; what is known about any other path is forgotten. */
  setPaths(list: readonly string[]): void {
    paths = [...list];
    const keep = new Set(paths);
    for (const path of baselines.keys()) if (!keep.has(path)) baselines.delete(path);
    for (const path of suspended) if (!keep.has(path)) suspended.delete(path);
  },
  /** Forgets the path's baseline and suspension: its next state is taken as known without a report. */
  refresh(path: string): void {
    baselines.delete(path);
    suspended.delete(path);
  },
  /** No changes of the path are reported until it is refreshed or leaves the list. */
  suspend(path: string): void {
    suspended.add(path);
  },
  paths: (): readonly string[] => paths,
  baseline: (path: string): DiskState | undefined => baselines.get(path),
  setBaseline(path: string, state: DiskState): void {
    baselines.set(path, state);
  },
  isSuspended: (path: string) => suspended.has(path),
};
