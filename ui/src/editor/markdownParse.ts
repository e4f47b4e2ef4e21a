// The editor's Markdown language, with a parser that takes over the unchanged part of its previous tree
// in a few large pieces after an edit, so that a key stroke far down a large document costs about as
// much as one near its start.
//
// After an edit the Markdown parser reuses the blocks of the previous tree that the edit left alone, but
// the largest group of blocks it takes at once is a quarter of the text it has already passed, and it
// fixes that size when it begins a fragment. Handed the untouched text above an edit as one fragment
// from the document's start, it takes every block of it one by one and builds the new tree from all of
// them: a key stroke then costs time in proportion to the text above it (about 40 ms at 10 MB). The
// same previous tree handed over as fragments that end at doubling distances lets each fragment begin
// with a larger group size, so the parser takes a handful of large groups per fragment instead.
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { Language, LanguageSupport } from '@codemirror/language';
import { IterMode, Parser, TreeFragment, type Input, type PartialParse, type Tree } from '@lezer/common';

/** Text near the start below which a fragment is not cut: its blocks are few enough to take one by one. */
const FIRST_STEP = 4096;

/** Blocks that may go on after a blank line: the parser never stops taking old blocks right after one. */
const OPEN_ENDED_BLOCKS = new Set(['BulletList', 'OrderedList', 'CodeBlock']);

/**
 * The end of the first outermost block of `tree` that ends after `pos` and after which the parser may
 * stop taking old blocks, or null when there is none. A fragment cut there ends where its blocks can be
 * taken up to the cut.
 */
function blockEndFrom(tree: Tree, pos: number): number | null {
  const cursor = tree.cursor(IterMode.IncludeAnonymous);
  if (!cursor.firstChild()) return null;
  for (;;) {
    if (cursor.to > pos) {
      if (cursor.type.isAnonymous) {
        if (cursor.firstChild()) continue;
      } else if (!OPEN_ENDED_BLOCKS.has(cursor.type.name)) {
        return cursor.to;
      }
    }
    // The next sibling, or the next sibling of the nearest parent that has one.
    if (!cursor.next(false)) return null;
  }
}

/**
 * `fragments` cut into pieces at block ends, each piece reaching no further than about twice the
 * distance of its start from the document's start. Only the first piece of a fragment keeps its open
 * start and only the last its open end: the cuts lie in unchanged text.
 */
export function inGrowingSteps(fragments: readonly TreeFragment[]): TreeFragment[] {
  const pieces: TreeFragment[] = [];
  for (const fragment of fragments) {
    const { tree, offset, to } = fragment;
    let from = fragment.from;
    for (;;) {
      const reach = Math.max(from + FIRST_STEP, 2 * from);
      if (reach >= to) break;
      const end = blockEndFrom(tree, reach + offset);
      if (end === null || end - offset >= to) break;
      pieces.push(new TreeFragment(from, end - offset, tree, offset, from === fragment.from && fragment.openStart, false));
      from = end - offset;
    }
    pieces.push(new TreeFragment(from, to, tree, offset, from === fragment.from && fragment.openStart, fragment.openEnd));
  }
  return pieces;
}

/** A parser that hands `inner` its fragments in growing steps. */
class GrowingReuseParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    return this.inner.createParse(input, inGrowingSteps(fragments), ranges);
  }
}

/**
 * The Markdown language (GitHub-flavoured, with subscript, superscript and emoji, no languages for fenced
 * code) with all that the library's Markdown support brings. The language keeps the library's language
 * data, so whatever is registered on `markdownLanguage.data` (completion) and its checks of where
 * Markdown is active (list continuation) hold for it.
 */
export function editorMarkdown(): LanguageSupport {
  const support = markdown({ base: markdownLanguage, codeLanguages: [] });
  const { data, parser, name } = support.language;
  return new LanguageSupport(new Language(data, new GrowingReuseParser(parser), [], name), support.support);
}
