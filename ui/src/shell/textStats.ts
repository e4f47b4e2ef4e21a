// The status bar's counts of a text and its line-break style.

export interface TextCounts {
  words: number;
  chars: number;
  paragraphs: number;
}

export type LineEnding = 'CRLF' | 'LF' | 'CR' | 'MIXED';

// Each CJK ideograph or kana is a word of its own; other words are runs of these characters that
// hold at least one letter, digit or underscore: a list marker "-", a rule "---" or a lone
// apostrophe is punctuation, not a word.
const CJK = /[\u4E00-\u9FA5\u3040-\u30FF\u3400-\u4DBF]/g;
const WORD_RUN = /[A-Za-z0-9_'\u2019-]+/g;
const WORD_CORE = /[A-Za-z0-9_]/;
const PARAGRAPH_BREAK = /\n\s*\n/;
const NON_SPACE = /\S/;

/** Matches of a global pattern, counting only those that `keep` accepts. */
function countMatches(text: string, pattern: RegExp, keep: (match: string) => boolean = () => true): number {
  pattern.lastIndex = 0;
  let n = 0;
  for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) if (keep(match[0])) n++;
  return n;
}

/** Code points: a character outside the Basic Multilingual Plane counts once. */
function codePoints(text: string): number {
  let n = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        n--;
        i++;
      }
    }
  }
  return n;
}

/** Words, characters and paragraphs (blocks of text between blank lines) of a text. */
export function countText(text: string): TextCounts {
  if (!text) return { words: 0, chars: 0, paragraphs: 0 };
  return {
    words: countMatches(text, CJK) + countMatches(text, WORD_RUN, (run) => WORD_CORE.test(run)),
    chars: codePoints(text),
    paragraphs: text.split(PARAGRAPH_BREAK).filter((piece) => NON_SPACE.test(piece)).length,
  };
}

/** How many line breaks of each kind a text holds. */
interface LineBreaks {
  crlf: number;
  lf: number;
  cr: number;
}

function countLineBreaks(text: string, into: LineBreaks): void {
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        into.crlf++;
        i++;
      } else into.cr++;
    } else if (unit === 10) into.lf++;
  }
}

function lineEndingOf({ crlf, lf, cr }: LineBreaks): LineEnding {
  const kinds = [crlf, lf, cr].filter((n) => n > 0).length;
  if (kinds > 1) return 'MIXED';
  if (crlf) return 'CRLF';
  if (cr) return 'CR';
  return 'LF';
}

/** The line-break style; "MIXED" when more than one kind occurs, "LF" for a single line. */
export function detectLineEnding(text: string): LineEnding {
  const breaks = { crlf: 0, lf: 0, cr: 0 };
  countLineBreaks(text, breaks);
  return lineEndingOf(breaks);
}

/** The counts of a text together with its line-break style. */
export interface TextStats {
  counts: TextCounts;
  lineEnding: LineEnding;
}

/** About how many characters one step of `countInSteps` takes on, so that no step holds the thread long. */
export const COUNT_STEP_CHARS = 64_000;

/**
 * Cuts `text` into pieces of at least `size` characters that can be counted one by one and added up:
 * each cut lies just after the first line feed of a paragraph break, so no word, character pair, CRLF
 * or paragraph is split. A text with no paragraph break after `size` stays one piece.
 */
export function countingSlices(text: string, size = COUNT_STEP_CHARS): string[] {
  const slices: string[] = [];
  const breaks = new RegExp(PARAGRAPH_BREAK.source, 'g');
  let start = 0;
  while (text.length - start > size) {
    breaks.lastIndex = start + size;
    const found = breaks.exec(text);
    if (!found) break;
    const cut = found.index + 1;
    slices.push(text.slice(start, cut));
    start = cut;
  }
  slices.push(text.slice(start));
  return slices;
}

/**
 * Counts `text` a slice per task, so a large document never holds the page's thread for the whole
 * count; `done` gets the same figures as counting it at once. The returned function cancels.
 */
export function countInSteps(
  text: string,
  done: (stats: TextStats) => void,
  count: (text: string) => TextCounts = countText,
): () => void {
  const slices = countingSlices(text);
  const counts: TextCounts = { words: 0, chars: 0, paragraphs: 0 };
  const breaks: LineBreaks = { crlf: 0, lf: 0, cr: 0 };
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const slice = slices[next++]!;
    const part = count(slice);
    counts.words += part.words;
    counts.chars += part.chars;
    counts.paragraphs += part.paragraphs;
    countLineBreaks(slice, breaks);
    if (next < slices.length) timer = setTimeout(step, 0);
    else done({ counts, lineEnding: lineEndingOf(breaks) });
  };
  timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
}
