// Splits Markdown source into top-level blocks that render the same on their own as inside the whole text.
// A split is made only at a run of blank lines after which nothing can continue what came before: never
// inside a fence, a "$$" math block, front matter, an HTML block that runs to an end marker, an HTML element
// left open, or a list (a list goes on across blank lines). When in doubt the blocks stay joined: a larger
// block costs time, a wrong split would change the output.
import { sharedEnds } from './textEdit';

/** One top-level block of the source. */
export interface SourceBlock {
  /** The block's lines, without the blank lines around it. */
  text: string;
  /** 1-based line of the source where the block starts. */
  line: number;
  /** Offset of the block's first character in the source. */
  offset: number;
}

const BLANK = /^[ \t]*$/;
const LIST_MARKER = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const MATH_OPEN = /^ {0,3}(\${2,})/;
// HTML blocks that end at a marker of their own rather than at a blank line.
const HTML_RAW_OPEN = /^ {0,3}<(script|pre|style|textarea)(?:[\s>]|$)/i;
const HTML_ENDS: ReadonlyArray<readonly [RegExp, RegExp]> = [
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
]);
// Elements whose end tag may be left out: a second one closes the first.
const SELF_CLOSING_SIBLINGS = new Set(['li', 'dt', 'dd', 'p', 'tr', 'td', 'th', 'option', 'thead', 'tbody', 'tfoot']);
const TAG = /<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:\s[^<>]*)?>/g;

type Construct =
  | { kind: 'fence'; char: string; length: number }
  | { kind: 'math'; length: number }
  | { kind: 'html'; end: RegExp }
  | { kind: 'matter'; fence: string };

/** The construct a line opens, when it opens one that blank lines do not end. */
function opens(line: string, atStart: boolean): Construct | null {
  if (atStart && /^(---|\+\+\+)[ \t]*$/.test(line)) return { kind: 'matter', fence: line.slice(0, 3) };
  const fence = FENCE_OPEN.exec(line);
  if (fence) {
    const run = fence[1]!;
    // A backtick fence's info text may not hold a backtick; then it is no fence.
    if (run[0] === '`' && line.slice(fence[0].length).includes('`')) return null;
    return { kind: 'fence', char: run[0]!, length: run.length };
  }
  const math = MATH_OPEN.exec(line);
  if (math) {
    // As with backtick fences, a dollar sign after the opening run makes it no math block ("$$x$$").
    if (line.slice(math[0].length).includes('$')) return null;
    return { kind: 'math', length: math[1]!.length };
  }
  const raw = HTML_RAW_OPEN.exec(line);
  if (raw) {
    const end = new RegExp(`</${raw[1]!}>`, 'i');
    return end.test(line.slice(raw[0].length)) ? null : { kind: 'html', end };
  }
  for (const [start, end] of HTML_ENDS) {
    const m = start.exec(line);
    if (m) return end.test(line.slice(m[0].length)) ? null : { kind: 'html', end };
  }
  return null;
}

/** Whether `line` ends the open construct. */
function closes(construct: Construct, line: string): boolean {
  switch (construct.kind) {
    case 'fence': {
      const m = /^ {0,3}(`+|~+)[ \t]*$/.exec(line);
      return !!m && m[1]![0] === construct.char && m[1]!.length >= construct.length;
    }
    case 'math': {
      const m = /^ {0,3}(\$+)[ \t]*$/.exec(line);
      return !!m && m[1]!.length >= construct.length;
    }
    case 'html':
      return construct.end.test(line);
    case 'matter':
      return new RegExp(`^\\${construct.fence[0]}{3}[ \\t]*$`).test(line);
  }
}

/** Code spans on one line, whose text is no markup. */
function withoutCodeSpans(line: string): string {
  if (!line.includes('`')) return line;
  let out = '';
  let i = 0;
  while (i < line.length) {
    const open = line.indexOf('`', i);
    if (open < 0) break;
    let runEnd = open;
    while (line[runEnd] === '`') runEnd++;
    const run = line.slice(open, runEnd);
    let search = runEnd;
    let close = -1;
    while ((search = line.indexOf(run, search)) >= 0) {
      if (line[search + run.length] !== '`' && line[search - 1] !== '`') {
        close = search;
        break;
      }
      while (line[search] === '`') search++;
    }
    if (close < 0) {
      out += line.slice(i, runEnd);
      i = runEnd;
      continue;
    }
    out += line.slice(i, open);
    i = close + run.length;
  }
  return out + line.slice(i);
}

/** Follows raw HTML elements opened and closed on a line; what stays open joins the next blocks. */
function trackElements(open: string[], line: string) {
  if (!line.includes('<')) return;
  TAG.lastIndex = 0;
  const text = withoutCodeSpans(line);
  for (let m = TAG.exec(text); m; m = TAG.exec(text)) {
    const name = m[2]!.toLowerCase();
    if (VOID_ELEMENTS.has(name)) continue;
    if (m[1]) {
      const at = open.lastIndexOf(name);
      if (at >= 0) open.length = at;
      continue;
    }
    if (SELF_CLOSING_SIBLINGS.has(name)) {
      const at = open.lastIndexOf(name);
      if (at >= 0) open.length = at;
    }
    open.push(name);
  }
}

/**
 * A copy of `part` that does not share the text it was cut from. Engines keep a cut-out piece pointing into
 * its whole text; a block kept (as a cache key) across edits would otherwise keep every version of the
 * document it was cut from alive.
 */
const detached = (part: string) => ` ${part}`.slice(1);

/** Where a scan starts: a block start (or the text's start), as character offset and 1-based line. */
export interface ScanStart {
  offset: number;
  line: number;
}

/**
 * The source cut into blocks, in order, from `from` on (a place where a block starts). `stop` is asked at
 * every new block's start; when it answers true the scan ends there. The empty text, or only blank lines,
 * gives no block.
 */
export function splitBlocks(
  source: string,
  from: ScanStart = { offset: 0, line: 1 },
  stop?: (at: ScanStart) => boolean,
): SourceBlock[] {
  const blocks: SourceBlock[] = [];
  let start = -1; // offset where the current block starts
  let startLine = 0;
  let end = -1; // offset after its last non-blank line
  let lastLine = -1; // line number of that line
  let construct: Construct | null = null;
  let hasList = false;
  const openElements: string[] = [];

  const finish = () => {
    if (start >= 0) blocks.push({ text: detached(source.slice(start, end)), line: startLine, offset: start });
    start = -1;
    hasList = false;
    openElements.length = 0;
  };

  let offset = from.offset;
  for (let number = from.line; offset <= source.length; number++) {
    const next = source.indexOf('\n', offset);
    const lineEnd = next < 0 ? source.length : next;
    const line = source.slice(offset, lineEnd);
    const lineStart = offset;
    offset = lineEnd + 1;
    if (construct) {
      end = lineEnd;
      lastLine = number;
      if (closes(construct, line)) construct = null;
      continue;
    }
    if (BLANK.test(line)) continue;
    if (start >= 0 && lastLine < number - 1) {
      const indented = line[0] === ' ' || line[0] === '\t';
      const continuesList = hasList && LIST_MARKER.test(line);
      if (!indented && !continuesList && openElements.length === 0) finish();
    }
    if (start < 0) {
      if (stop?.({ offset: lineStart, line: number })) return blocks;
      start = lineStart;
      startLine = number;
    }
    end = lineEnd;
    lastLine = number;
    if (LIST_MARKER.test(line)) hasList = true;
    construct = opens(line, lineStart === 0);
    if (!construct) trackElements(openElements, line);
  }
  finish();
  return blocks;
}

/**
 * The blocks of `text`, given the blocks of `previous`: blocks before the changed part are kept, blocks
 * after it are kept with their places moved, and only the part between is scanned again.
 */
export function splitChanged(previous: string, blocks: readonly SourceBlock[], text: string): SourceBlock[] {
  if (blocks.length === 0) return splitBlocks(text);
  const { prefix, suffix } = sharedEnds(previous, text);
  if (prefix === previous.length && prefix === text.length) return [...blocks];

  // Start one block before the first block the change reaches: the split in front of a block depends on
  // the block before it.
  let first = blocks.findIndex((b) => b.offset + b.text.length >= prefix);
  if (first < 0) first = blocks.length;
  const restart = Math.max(0, first - 1);
  // The first block may stand after blank lines that the change has filled: then scan from the start.
  const from = restart > 0 && restart < blocks.length ? { offset: blocks[restart]!.offset, line: blocks[restart]!.line } : { offset: 0, line: 1 };
  const kept = blocks.slice(0, restart);

  const delta = text.length - previous.length;
  const byOffset = new Map<number, number>();
  for (let i = restart; i < blocks.length; i++) {
    if (blocks[i]!.offset >= previous.length - suffix) byOffset.set(blocks[i]!.offset, i);
  }
  let resume = -1;
  let lineDelta = 0;
  const scanned = splitBlocks(text, from, (at) => {
    if (at.offset < text.length - suffix) return false;
    const old = byOffset.get(at.offset - delta);
    if (old === undefined) return false;
    resume = old;
    lineDelta = at.line - blocks[old]!.line;
    return true;
  });
  const moved =
    resume < 0
      ? []
      : blocks.slice(resume).map((b) => (delta === 0 && lineDelta === 0 ? b : { text: b.text, line: b.line + lineDelta, offset: b.offset + delta }));
  return [...kept, ...scanned, ...moved];
}
