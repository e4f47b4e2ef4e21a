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

/** The user's order of the document keys in `folder` ("" is the root folder). */
export function loadCloudOrder(folder: string): string[] {
  const all = readJson(CLOUD_ORDER_KEY);
  return all && typeof all === 'object' && !Array.isArray(all) ? strings((all as Record<string, unknown>)[folder]) : [];
}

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

/**
 * The documents that pass `query` (in title or path, any letter case) grouped by folder, every stored
 * folder included even when empty; within a folder the stored order first, then the service's order;
 * the root folder first, the others in Chinese collation.
 */
export function cloudDocGroups(docs: readonly CloudDoc[], dirs: readonly string[], query: string): CloudDocGroup[] {
  const q = query.trim().toLowerCase();
  const kept = q
    ? docs.filter((doc) => (doc.title ?? '').toLowerCase().includes(q) || doc.rel_path.toLowerCase().includes(q))
    : docs;
  // Linear in the listing: it may hold a hundred thousand documents.
  const groups = new Map<string, CloudDoc[]>();
  for (const doc of kept) {
    const dir = cloudDirOf(docPathOf(doc));
    const group = groups.get(dir);
    if (group) group.push(doc);
    else groups.set(dir, [doc]);
  }
  for (const dir of dirs) if (!groups.has(dir)) groups.set(dir, []);
  const result = [...groups].map(([dir, list]) => {
    const order = loadCloudOrder(dir);
    if (order.length === 0) return { dir, docs: list };
    const position = new Map<string, number>();
    order.forEach((key, at) => position.has(key) || position.set(key, at));
    const rank = (doc: CloudDoc) => position.get(doc.doc_key) ?? order.length;
    return { dir, docs: [...list].sort((a, b) => rank(a) - rank(b)) };
  });
  return result.sort((a, b) => (a.dir === '' ? -1 : b.dir === '' ? 1 : a.dir.localeCompare(b.dir, 'zh-CN')));
}

/** The width of the quota bar's fill in percent: rounded, halves up, at most 100. */
export const quotaFillPercent = (used: number, limit: number) => Math.min(100, Math.round((used / limit) * 100));

/** Whether a stored folder may be deleted: no listed document lies in it or below it. */
export const isEmptyCloudDir = (dir: string, dirs: readonly string[], docs: readonly CloudDoc[]) =>
  dirs.includes(dir) && !docs.some((doc) => doc.rel_path.startsWith(dir + '/'));

/** One line of the panel's list: a folder line, or a document row below it. */
export type CloudPanelRow = { kind: 'dir'; dir: string; count: number } | { kind: 'doc'; dir: string; doc: CloudDoc };

/** The groups as the panel's flat list of lines, each folder line followed by its documents. */
export function cloudPanelRows(groups: readonly CloudDocGroup[]): CloudPanelRow[] {
  const rows: CloudPanelRow[] = [];
  for (const { dir, docs } of groups) {
    rows.push({ kind: 'dir', dir, count: docs.length });
    for (const doc of docs) rows.push({ kind: 'doc', dir, doc });
  }
  return rows;
}
