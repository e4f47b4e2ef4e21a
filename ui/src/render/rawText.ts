// Raw HTML elements whose content the HTML parser reads as text up to their own end tag: left open, such an
// element takes in everything after it, and the sanitiser then drops it with all of that (a lone "<style>"
// or "<title>" would empty the rest of the page). Each is closed where the Markdown around it ends it.
import type { Root as HastRoot } from 'hast';
import type { Html, Nodes as MdastNodes, Parent as MdastParent, Root as MdastRoot } from 'mdast';
import type { Processor } from 'unified';

/** Elements the parser reads as text (or, for `plaintext`, as text to the end of the page). */
const RAW_TEXT_ELEMENTS = ['style', 'title', 'textarea', 'xmp', 'script', 'noscript', 'iframe', 'noembed', 'noframes', 'plaintext'];
const OPENER = new RegExp(`<(${RAW_TEXT_ELEMENTS.join('|')})(?=[\\s/>]|$)[^>]*>?`, 'gi');
const closerOf = (name: string) => new RegExp(`</${name}(?=[\\s/>]|$)`, 'i');

/**
 * The HTML of one raw node with the raw-text element it leaves open closed at its end (`plaintext`, which
 * has no end tag, loses its start tag).
 */
export function closeRawText(html: string): string {
  OPENER.lastIndex = 0;
  for (let m = OPENER.exec(html); m; m = OPENER.exec(html)) {
    const name = m[1]!.toLowerCase();
    const after = m.index + m[0].length;
    if (name === 'plaintext') return html.slice(0, m.index) + html.slice(after);
    const close = closerOf(name).exec(html.slice(after));
    if (!close) return `${html}</${name}>`;
    OPENER.lastIndex = after + close.index + close[0].length;
  }
  return html;
}

/** Closes what each raw HTML node leaves open, before the raw HTML is parsed into the tree. */
export function rehypeCloseRawText() {
  return (tree: HastRoot) => {
    const visit = (node: { type: string; value?: string; children?: unknown[] }) => {
      if (node.type === 'raw' && typeof node.value === 'string') node.value = closeRawText(node.value);
      if (node.children) for (const child of node.children) visit(child as typeof node);
    };
    visit(tree as never);
  };
}

// HTML blocks that Markdown ends only at the element's end tag: without one, they run to the end of the
// document. Such a block ends at its first blank line instead, as other HTML blocks do.
const RUNS_TO_END_TAG = /^ {0,3}<(script|style|textarea)(?=[\s>]|$)/i;

/** Ends the HTML blocks that would run to the end of the document at their first blank line. */
export function remarkEndOpenHtmlBlocks(this: Processor) {
  const parse = (text: string) => this.parse(text) as MdastRoot;
  return (tree: MdastRoot) => {
    const visit = (parent: MdastParent) => {
      for (let i = 0; i < parent.children.length; i++) {
        const node = parent.children[i] as MdastNodes;
        // The rest goes in after the block and is visited in turn: it may hold another such block.
        if (node.type === 'html') {
          const rest = openBlockRest(node);
          if (rest) parent.children.splice(i + 1, 0, ...(restTree(parse, rest).children as typeof parent.children));
        } else if ('children' in node) visit(node as MdastParent);
      }
    };
    visit(tree);
  };
}

/** Where the rest of a cut block starts: its text, and its first line and offset in the document. */
interface Rest {
  text: string;
  line: number;
  offset: number;
}

/** The Markdown after the first blank line of an HTML block left open (cut off the block), or null. */
function openBlockRest(node: Html): Rest | null {
  const opener = RUNS_TO_END_TAG.exec(node.value);
  if (!opener || closerOf(opener[1]!).test(node.value)) return null;
  const blank = /\n[ \t]*\n/.exec(node.value);
  if (!blank || !node.position) return null;
  const cut = blank.index + blank[0].length;
  const start = node.position.start;
  const rest = { text: node.value.slice(cut), line: start.line + lineBreaks(node.value.slice(0, cut)), offset: (start.offset ?? 0) + cut };
  node.value = node.value.slice(0, blank.index);
  node.position.end = { line: start.line + lineBreaks(node.value), column: 1, offset: (start.offset ?? 0) + blank.index };
  return rest;
}

const lineBreaks = (text: string) => text.split('\n').length - 1;

/**
 * The rest parsed as Markdown, its places moved to where it stands in the document (inside a quote or a
 * list, where the block's text lost its markers, the offsets are near, the lines exact).
 */
function restTree(parse: (text: string) => MdastRoot, rest: Rest): MdastRoot {
  // A line break in front, so that a leading "---" is no front matter.
  const tree = parse(`\n${rest.text}`);
  const lineShift = rest.line - 2;
  const offsetShift = rest.offset - 1;
  const move = (node: MdastNodes) => {
    if (node.position) {
      const { start, end } = node.position;
      node.position = {
        start: { line: start.line + lineShift, column: start.column, offset: (start.offset ?? 0) + offsetShift },
        end: { line: end.line + lineShift, column: end.column, offset: (end.offset ?? 0) + offsetShift },
      };
    }
    if ('children' in node) for (const child of node.children) move(child as MdastNodes);
  };
  for (const child of tree.children) move(child);
  return tree;
}
