// The outline: the document's headings as a tree, from a parse of its Markdown text, and jumps to them.
import { revealSourceLine } from './blockView';
import { collectScrollAnchors, offsetWithin, suppressScrollSync } from './scrollSync';

/** One heading and the headings nested under it. */
export interface OutlineNode {
  level: number;
  text: string;
  line: number;
  children: OutlineNode[];
}

/** Space left above a heading the preview jumps to. */
export const PREVIEW_JUMP_OFFSET = 12;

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
  revealSourceLine(scroller, line);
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
