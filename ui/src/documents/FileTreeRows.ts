// Which rows the workspace tree shows, as one flat list: the tree draws only the rows in view, so a
// folder of ten thousand files costs no more to show than a screenful.
import type { FileNode } from '.';

export interface TreeRow {
  node: FileNode;
  depth: number;
}

/** Every row pixel height; fixed, so the rows in view follow from the scroll position alone. */
export const TREE_ROW_HEIGHT = 28;

function pushOpen(rows: TreeRow[], nodes: FileNode[], depth: number, expanded: Record<string, boolean>): void {
  for (const node of nodes) {
    rows.push({ node, depth });
    if (node.isDir && expanded[node.path] && node.children && node.children.length > 0) {
      pushOpen(rows, node.children, depth + 1, expanded);
    }
  }
}

function collectMatches(nodes: FileNode[], text: string, found: FileNode[]): void {
  for (const node of nodes) {
    if (node.name.toLowerCase().includes(text)) found.push(node);
    if (node.children) collectMatches(node.children, text, found);
  }
}

/**
 * The rows in order. Without a filter: the tree with the children of open folders beneath them.
 * With one: every loaded entry whose name holds the text (trimmed, any letter case), depth first,
 * flat at depth 0, an open folder among them still showing its loaded children.
 */
export function visibleRows(tree: FileNode[], expanded: Record<string, boolean>, filter: string): TreeRow[] {
  const rows: TreeRow[] = [];
  const text = filter.trim().toLowerCase();
  if (!text) {
    pushOpen(rows, tree, 0, expanded);
    return rows;
  }
  const found: FileNode[] = [];
  collectMatches(tree, text, found);
  for (const node of found) pushOpen(rows, [node], 0, expanded);
  return rows;
}

/**
 * The first and past-the-last row to draw for a viewport over rows of `rowHeight` pixels; a margin
 * beyond it each way.
 */
export function rowWindow(
  count: number,
  scrollTop: number,
  viewport: number,
  margin = 10,
  rowHeight = TREE_ROW_HEIGHT,
): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - margin);
  const last = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + margin);
  return [first, Math.max(first, last)];
}
