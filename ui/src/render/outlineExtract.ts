// The outline's parse: the headings of a Markdown text as a tree. Runs in the outline's worker.
import type { Heading, Nodes, Root } from 'mdast';
import { translate } from '../i18n';
import { parseMarkdownTree } from './markdownParser';
import type { OutlineNode } from './outline';

export const OUTLINE_CACHE_LIMIT = 20;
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

