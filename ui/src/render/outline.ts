// The outline: the document's headings as a tree, from a parse of its Markdown text, and jumps to them.
import type { Heading, Nodes, Root } from 'mdast';
import { translate } from '../i18n';
import { parseMarkdownTree } from './markdownParser';
import { collectScrollAnchors, offsetWithin, suppressScrollSync } from './scrollSync';

/** One heading and the headings nested under it. */
export interface OutlineNode {
  level: number;
  text: string;
  line: number;
  children: OutlineNode[];
}

export const OUTLINE_CACHE_LIMIT = 20;
/** Space left above a heading the preview jumps to. */
export const PREVIEW_JUMP_OFFSET = 12;

// First in, first out: a hit does not renew an entry.
const cache = new Map<string, OutlineNode[]>();

/** A heading's plain text: code and math as written, a line break as a space, a note reference as "[^x]". */
export function headingText(heading: Heading): string {
  const textOf = (node: Nodes): string => {
    switch (node.type) {
      case 'text':
      case 'inlineCode':
      case 'inlineMath':
        return node.value;
      case 'break':
        return ' ';
      case 'footnoteReference':
        return `[^${node.label ?? node.identifier}]`;
      default:
        return 'children' in node ? node.children.map((child) => textOf(child as Nodes)).join('') : '';
    }
  };
  return textOf(heading).replace(/\s+/g, ' ').trim();
}

function outlineOf(tree: Root): OutlineNode[] {
  const top: OutlineNode[] = [];
  const open: OutlineNode[] = [];
  const walk = (node: Nodes) => {
    if (node.type === 'heading') {
      const entry: OutlineNode = {
        level: node.depth,
        text: headingText(node) || translate('(无标题)'),
        line: node.position?.start.line ?? 1,
        children: [],
      };
      while (open.length > 0 && open[open.length - 1]!.level >= entry.level) open.pop();
      (open.length > 0 ? open[open.length - 1]!.children : top).push(entry);
      open.push(entry);
      return;
    }
    if ('children' in node) for (const child of node.children) walk(child as Nodes);
  };
  walk(tree);
  return top;
}

/** The headings of `text` as a tree (cached by the whole text). */
export function extractOutline(text: string): OutlineNode[] {
  const hit = cache.get(text);
  if (hit) return hit;
  let outline: OutlineNode[];
  try {
    outline = outlineOf(parseMarkdownTree(text));
  } catch {
    return [];
  }
  if (cache.size >= OUTLINE_CACHE_LIMIT) cache.delete(cache.keys().next().value!);
  cache.set(text, outline);
  return outline;
}

/** Every node, each before its children. */
export function flattenOutline(outline: readonly OutlineNode[]): OutlineNode[] {
  const out: OutlineNode[] = [];
  const walk = (nodes: readonly OutlineNode[]) => {
    for (const node of nodes) {
      out.push(node);
      walk(node.children);
    }
  };
  walk(outline);
  return out;
}

/** The line of the last heading at or above `cursorLine`; -1 when the first heading lies below it. */
export function activeHeadingLine(flat: readonly OutlineNode[], cursorLine: number): number {
  let line = -1;
  for (const node of flat) {
    if (node.line <= cursorLine) line = node.line;
    else break;
  }
  return line;
}

/** Paths of the collapsed items: a top-level item is its index, a child adds "-" and its index. */
export type CollapseState = Readonly<Record<string, true>>;

/** Collapses every item below the top level that has children. */
export function collapseOutline(outline: readonly OutlineNode[]): CollapseState {
  const state: Record<string, true> = {};
  const walk = (nodes: readonly OutlineNode[], prefix: string, depth: number) => {
    nodes.forEach((node, i) => {
      const path = prefix === '' ? String(i) : `${prefix}-${i}`;
      if (depth >= 1 && node.children.length > 0) state[path] = true;
      walk(node.children, path, depth + 1);
    });
  };
  walk(outline, '', 0);
  return state;
}

/** Scrolls the preview so that the element of `line` (or the nearest before it) stands just below its top. */
export function scrollPreviewToLine(line: number): boolean {
  const scroller = document.querySelector<HTMLElement>('.preview-scroll');
  if (!scroller) return false;
  const anchors = collectScrollAnchors(scroller);
  if (anchors.length === 0) return false;
  let target = anchors.find((a) => a.line === line);
  if (!target) {
    for (const anchor of anchors) if (anchor.line < line) target = anchor;
  }
  target ??= anchors[0]!;
  scroller.scrollTop = Math.max(0, offsetWithin(scroller, target.el) - PREVIEW_JUMP_OFFSET);
  return true;
}

/** What a jump needs of the rest of the interface. */
export interface JumpTargets {
  viewMode: 'edit' | 'split' | 'preview';
  /** Puts the editor's cursor at the start of `line`, centred and focused; false without an editor. */
  gotoLine(line: number): boolean;
  /** Sets the cursor shown by the interface (preview-only mode has no editor to report it). */
  setCursor(line: number): void;
}

/** The click on an outline item: the editor and the preview go to `line`; neither follows the other a while. */
export function jumpToSourceLine(line: number, targets: JumpTargets) {
  suppressScrollSync(320);
  if (targets.viewMode !== 'preview') targets.gotoLine(line);
  if (targets.viewMode !== 'edit') scrollPreviewToLine(line);
  if (targets.viewMode === 'preview') targets.setCursor(line);
}
