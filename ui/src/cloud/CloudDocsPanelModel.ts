// What the cloud documents panel shows, apart from how: the virtual folders (the directory part of a
// document's path in the store), the user's own empty folders and manual order kept on this machine,
// and the grouping of the listed documents under the tree's filter.
import type { CloudDoc } from '../bridge';

export const CLOUD_DIRS_KEY = 'zuvra.cloudDirs';
export const CLOUD_ORDER_KEY = 'zuvra.cloudOrder';

const strings = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

function readJson(key: string): unknown {
  try {
    const stored = localStorage.getItem(key);
    return stored === null ? undefined : JSON.parse(stored);
  } catch {
    return undefined;
  }
}

/** The user's own folders, in the order they were made. */
export const loadCloudDirs = (): string[] => strings(readJson(CLOUD_DIRS_KEY));

/** Stores the folders without repeats (the first stays); a refused write throws. */
export function saveCloudDirs(dirs: readonly string[]): void {
  localStorage.setItem(CLOUD_DIRS_KEY, JSON.stringify([...new Set(dirs)]));
}

/** The stored order of every folder, read once: folder name to its document keys. */
function loadCloudOrders(): Record<string, unknown> {
  const all = readJson(CLOUD_ORDER_KEY);
  return all && typeof all === 'object' && !Array.isArray(all) ? (all as Record<string, unknown>) : {};
}

/** The user's order of the document keys in `folder` ("" is the root folder). */
export const loadCloudOrder = (folder: string): string[] => strings(loadCloudOrders()[folder]);

/** Stores the order of `folder`; any trouble with the stored value or the write is ignored. */
export function saveCloudOrder(folder: string, keys: readonly string[]): void {
  try {
    const stored = localStorage.getItem(CLOUD_ORDER_KEY);
    const all = stored === null ? {} : (JSON.parse(stored) as Record<string, unknown>);
    if (!all || typeof all !== 'object' || Array.isArray(all)) return;
    all[folder] = [...keys];
    localStorage.setItem(CLOUD_ORDER_KEY, JSON.stringify(all));
  } catch {
    // The order is a convenience of this machine.
  }
}

/** The pieces of a path split on runs of "/" and "\". */
export const pathPieces = (path: string) => path.split(/[/\\]+/);

/** The folder of a path in the store: all but its last piece joined with "/", or "" for the root. */
export function cloudDirOf(path: string): string {
  const cut = path.lastIndexOf('/');
  // The common path, cut without splitting: a long listing asks this of every document.
  if (!path.includes('\\') && !path.includes('//')) return cut < 0 ? '' : path.slice(0, cut);
  return pathPieces(path).slice(0, -1).join('/');
}

/** A document's path: its `rel_path`, or its title when that is empty. */
export const docPathOf = (doc: CloudDoc) => doc.rel_path || doc.title || '';

export interface CloudDocGroup {
  dir: string;
  docs: CloudDoc[];
}

/** Documents bucketed between two pauses of a grouping done in steps. */
const DOCS_PER_STEP = 1000;

/** `list` in the order stored for its folder: the stored keys first, then the rest in the service's order. */
function inStoredOrder(list: CloudDoc[], stored: unknown): CloudDoc[] {
  const order = strings(stored);
  if (order.length === 0) return list;
  const position = new Map<string, number>();
  order.forEach((key, at) => position.has(key) || position.set(key, at));
  const rank = (doc: CloudDoc) => position.get(doc.doc_key) ?? order.length;
  return [...list].sort((a, b) => rank(a) - rank(b));
}

/**
 * The grouping of `cloudDocGroups` in short steps, pausing at each `yield`, so that a listing of a
 * hundred thousand documents can be grouped between frames. The stored order is read once, after
 * the documents are bucketed.
 */
export function* cloudDocGroupSteps(
  docs: readonly CloudDoc[],
  dirs: readonly string[],
  query: string,
): Generator<void, CloudDocGroup[], void> {
  const q = query.trim().toLowerCase();
  const groups = new Map<string, CloudDoc[]>();
  let bucketed = 0;
  for (const doc of docs) {
    if (++bucketed % DOCS_PER_STEP === 0) yield;
    if (q && !(doc.title ?? '').toLowerCase().includes(q) && !doc.rel_path.toLowerCase().includes(q)) continue;
    const dir = cloudDirOf(docPathOf(doc));
    const group = groups.get(dir);
    if (group) group.push(doc);
    else groups.set(dir, [doc]);
  }
  for (const dir of dirs) if (!groups.has(dir)) groups.set(dir, []);
  const orders = loadCloudOrders();
  const result: CloudDocGroup[] = [];
  for (const [dir, list] of groups) {
    yield;
    result.push({ dir, docs: inStoredOrder(list, orders[dir]) });
  }
  return result.sort((a, b) => (a.dir === '' ? -1 : b.dir === '' ? 1 : a.dir.localeCompare(b.dir, 'zh-CN')));
}

/**
 * The documents that pass `query` (in title or path, any letter case) grouped by folder, every stored
 * folder included even when empty; within a folder the stored order first, then the service's order;
 * the root folder first, the others in Chinese collation.
 */
export function cloudDocGroups(docs: readonly CloudDoc[], dirs: readonly string[], query: string): CloudDocGroup[] {
  const steps = cloudDocGroupSteps(docs, dirs, query);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** The width of the quota bar's fill in percent: rounded, halves up, at most 100. */
export const quotaFillPercent = (used: number, limit: number) => Math.min(100, Math.round((used / limit) * 100));

/** Whether a stored folder may be deleted: no listed document lies in it or below it. */
export const isEmptyCloudDir = (dir: string, dirs: readonly string[], docs: readonly CloudDoc[]) =>
  dirs.includes(dir) && !docs.some((doc) => doc.rel_path.startsWith(dir + '/'));

/** One line of the panel's list: a folder line, or a document row below it. */
export type CloudPanelRow = { kind: 'dir'; dir: string; count: number } | { kind: 'doc'; dir: string; doc: CloudDoc };

/** The panel's lines, each folder line followed by its documents: how many, and those in a range. */
export interface CloudPanelRows {
  count: number;
  /** The lines from `first` up to, not including, `last`, both kept within the list. */
  slice: (first: number, last: number) => CloudPanelRow[];
}

/** The groups as the panel's lines, found over the groups: no line is made before it is drawn. */
export function cloudPanelRows(groups: readonly CloudDocGroup[]): CloudPanelRows {
  const starts: number[] = [];
  let count = 0;
  for (const group of groups) {
    starts.push(count);
    count += 1 + group.docs.length;
  }
  const slice = (first: number, last: number): CloudPanelRow[] => {
    const from = Math.max(0, first);
    const to = Math.min(count, last);
    // The last group starting at or before the first line wanted.
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if ((starts[middle] ?? 0) <= from) low = middle;
      else high = middle - 1;
    }
    const lines: CloudPanelRow[] = [];
    for (let at = low; at < groups.length && (starts[at] ?? count) < to; at++) {
      const { dir, docs } = groups[at]!;
      const start = starts[at]!;
      if (start >= from) lines.push({ kind: 'dir', dir, count: docs.length });
      const end = Math.min(docs.length, to - start - 1);
      for (let offset = Math.max(0, from - start - 1); offset < end; offset++) lines.push({ kind: 'doc', dir, doc: docs[offset]! });
    }
    return lines;
  };
  return { count, slice };
}
