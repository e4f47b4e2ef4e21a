import type { Tree } from '@lezer/common';
import { highlightTree } from '@lezer/highlight';
import { describe, expect, it } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { editorMarkdown } from './markdownParse';
import { markdownHighlightStyle } from './theme';
import { treeAround } from './viewportHighlighting';

const text = `<div>\n<b>raw</b>\n</div>\n\n${makeCorpus(200_000, 3)}\n| a | b |\n|---|---|\n| 1 | 2 |\n`;
const tree = editorMarkdown().language.parser.parse(text);

const marks = (of: Tree, from: number, to: number) => {
  const found: string[] = [];
  highlightTree(of, markdownHighlightStyle, (start, end, classes) => found.push(`${start}-${end} ${classes}`), from, to);
  return found;
};

describe('highlighting a range through the blocks that reach into it', () => {
  const headingEnd = text.indexOf('\n', text.indexOf('\n#', 120_000) + 1);
  /** Block boundaries and places inside blocks (the last character of a heading), near the start, in the middle and at the end. */
  const starts = [0, 1, 5, 23, 24, 9_999, 100_000, 100_001, text.indexOf('```', 50_000), text.indexOf('\n\n', 150_000), headingEnd - 1, headingEnd, text.length - 20];
  const lengths = [0, 1, 80, 3_000];

  it.each(starts.flatMap((from) => lengths.map((length) => [from, Math.min(text.length, from + length)])))(
    'gives the marks of the whole tree from %i to %i',
    (from, to) => {
      expect(marks(treeAround(tree, from, to), from, to)).toEqual(marks(tree, from, to));
    },
  );

  it('gives the marks of the whole tree over the whole document', () => {
    expect(marks(treeAround(tree, 0, text.length), 0, text.length)).toEqual(marks(tree, 0, text.length));
  });

  it('keeps only the blocks that reach into the range', () => {
    const from = 100_000;
    const around = treeAround(tree, from, from + 80);
    expect(around.children.length).toBeLessThan(10);
    expect(around.length).toBe(tree.length);
  });
});
