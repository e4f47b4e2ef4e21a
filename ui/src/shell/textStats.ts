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

/** The line-break style; "MIXED" when more than one kind occurs, "LF" for a single line. */
export function detectLineEnding(text: string): LineEnding {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf++;
        i++;
      } else cr++;
    } else if (unit === 10) lf++;
  }
  const kinds = [crlf, lf, cr].filter((n) => n > 0).length;
  if (kinds > 1) return 'MIXED';
  if (crlf) return 'CRLF';
  if (cr) return 'CR';
  return 'LF';
}
