// The outline: the headings of a Markdown text as a tree, read block by block.
import type { Heading, Nodes, Root } from 'mdast';
import { translate } from '../i18n';
import { splitChanged, type SourceBlock } from './blocks';
import { parseMarkdownTree } from './markdownParser';
import type { OutlineNode } from './outline';

export const OUTLINE_CACHE_LIMIT = 20;
/**
 * The texts the cache keeps, in characters, besides the newest: while typing in a large document every
 * pause adds a whole new text, and twenty of them would hold twenty copies of it.
 */
export const OUTLINE_CACHE_CHARS = 4_000_000;
// First in, first out: a hit does not renew an entry.
const cache = new Map<string, OutlineNode[]>();
let cachedChars = 0;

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

/** A heading found in one block, its line counted from the block's start. */
interface BlockHeading {
  level: number;
  text: string;
  line: number;
}

// A line that may be a heading, or underline one, also inside quotes and list items. Only blocks that hold
// such a line are parsed; the test lets through more than headings, never fewer.
const HEADING_LIKE = /^[ \t>]*(?:(?:[-+*]|\d{1,9}[.)])[ \t]+[ \t>]*)*(?:#{1,6}(?:[ \t]|$)|(?:=+|-+)[ \t]*$)/m;

function headingsOfTree(tree: Root, shift: number): BlockHeading[] {
  const found: BlockHeading[] = [];
  const walk = (node: Nodes) => {
    if (node.type === 'heading') {
      found.push({ level: node.depth, text: headingText(node), line: (node.position?.start.line ?? 1) + shift });
      return;
    }
    if ('children' in node) for (const child of node.children) walk(child as Nodes);
  };
  walk(tree);
  return found;
}

/**
 * Headings of the blocks seen last, by block text; a block that opens the text is read apart (front matter).
 * Keyed by the block's own text, never a string made from it, so that a key stroke copies no block.
 */
let blockHeadings = new Map<string, BlockHeading[]>();
let openingHeadings: { text: string; found: BlockHeading[] } | null = null;
let lastText = '';
let lastBlocks: SourceBlock[] = [];

/**
 * The headings of `text`, block by block: the blocks are those the block-wise preview renders, only blocks
 * with a line that may be a heading are parsed, and a block seen before answers from what it gave then.
 */
function headingsOf(text: string): BlockHeading[] {
  const blocks = splitChanged(lastText, lastBlocks, text);
  const next = new Map<string, BlockHeading[]>();
  let opening: typeof openingHeadings = null;
  const all: BlockHeading[] = [];
  for (const block of blocks) {
    if (!HEADING_LIKE.test(block.text)) continue;
    let found: BlockHeading[];
    if (block.offset === 0) {
      found = openingHeadings?.text === block.text ? openingHeadings.found : headingsOfTree(parseMarkdownTree(block.text), 0);
      opening = { text: block.text, found };
    } else {
      // A later block is parsed after a line break, so that a leading "---" is no front matter.
      found = next.get(block.text) ?? blockHeadings.get(block.text) ?? headingsOfTree(parseMarkdownTree(`\n${block.text}`), -1);
      next.set(block.text, found);
    }
    for (const heading of found) all.push({ ...heading, line: heading.line + block.line - 1 });
  }
  blockHeadings = next;
  openingHeadings = opening;
  lastText = text;
  lastBlocks = blocks;
  return all;
}

function outlineOf(headings: BlockHeading[]): OutlineNode[] {
  const top: OutlineNode[] = [];
  const open: OutlineNode[] = [];
  for (const heading of headings) {
    const entry: OutlineNode = { level: heading.level, text: heading.text || translate('(无标题)'), line: heading.line, children: [] };
    while (open.length > 0 && open[open.length - 1]!.level >= entry.level) open.pop();
    (open.length > 0 ? open[open.length - 1]!.children : top).push(entry);
    open.push(entry);
  }
  return top;
}

/** The headings of `text` as a tree (cached by the whole text). */
export function extractOutline(text: string): OutlineNode[] {
  const hit = cache.get(text);
  if (hit) return hit;
  let outline: OutlineNode[];
  try {
    outline = outlineOf(headingsOf(text));
  } catch {
    lastText = '';
    lastBlocks = [];
    return [];
  }
  while (cache.size >= OUTLINE_CACHE_LIMIT || cachedChars > OUTLINE_CACHE_CHARS) {
    const oldest = cache.keys().next().value!;
    cachedChars -= oldest.length;
    cache.delete(oldest);
  }
  cache.set(text, outline);
  cachedChars += text.length;
  return outline;
}
