import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState, type ChangeSpec } from '@codemirror/state';
import type { Tree } from '@lezer/common';
import { describe, expect, it } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { editorMarkdown } from './markdownParse';

const support = editorMarkdown();

/** The named nodes of `tree` in document order, as "name from-to". */
function nodesOf(tree: Tree): string[] {
  const nodes: string[] = [];
  const cursor = tree.cursor();
  do nodes.push(`${cursor.name} ${cursor.from}-${cursor.to}`);
  while (cursor.next());
  return nodes;
}

/** The tree the editor holds after parsing all of `state`. */
function editorTree(state: EditorState): Tree {
  const tree = ensureSyntaxTree(state, state.doc.length, 60_000);
  if (!tree) throw new Error('the parse did not finish');
  return tree;
}

/** The tree of a parse from scratch, with no earlier tree to reuse. */
const freshTree = (state: EditorState) => support.language.parser.parse(state.doc.toString());

// Long enough for the earlier tree to be handed over in several growing pieces.
const corpus = `${makeCorpus(150_000, 7)}\n`;

/** The start of the first line at or after `from` that begins with `prefix`. */
function lineStartingWith(text: string, prefix: string, from: number): number {
  const at = text.indexOf(`\n${prefix}`, from);
  if (at < 0) throw new Error(`no line starting with ${JSON.stringify(prefix)} after ${from}`);
  return at + 1;
}

describe('the editor Markdown parse after an edit', () => {
  // Edits whose meaning reaches past the changed line, at places far from the start, where the earlier
  // tree is handed over in pieces.
  const cases: [string, (text: string) => ChangeSpec][] = [
    ['a fence opened high up turns everything below into code', (text) => ({ from: lineStartingWith(text, '#', 9_000), insert: '```\n' })],
    ['a fence closed again', (text) => ({ from: lineStartingWith(text, '```', 20_000), to: lineStartingWith(text, '```', 20_000) + 3 })],
    ['an underline makes the paragraph above a heading', (text) => ({ from: text.indexOf('\n\n', 40_000) + 1, insert: '===\n' })],
    ['a line joins the paragraph before it', (text) => ({ from: text.indexOf('\n\n', 70_000) + 1, insert: 'continued' })],
    ['a list item joins the list above it across a blank line', (text) => ({ from: text.indexOf('\n\n', lineStartingWith(text, '- ', 90_000)) + 2, insert: '- joined\n\n' })],
    ['an indented line after a blank one', (text) => ({ from: text.indexOf('\n\n', 110_000) + 2, insert: '    code\n\n' })],
    ['a quote mark in front of a line', (text) => ({ from: lineStartingWith(text, '', 130_000), insert: '> ' })],
    ['the blank line between two blocks removed', (text) => ({ from: text.indexOf('\n\n', 60_000), to: text.indexOf('\n\n', 60_000) + 1 })],
    ['a key at the very end', (text) => ({ from: text.length, insert: 'x' })],
    ['a key at the very start', () => ({ from: 0, insert: '#' })],
  ];

  it.each(cases)('is the same as a parse from scratch: %s', (_name, edit) => {
    let state = EditorState.create({ doc: corpus, extensions: support });
    editorTree(state);
    state = state.update({ changes: edit(corpus) }).state;
    expect(nodesOf(editorTree(state))).toEqual(nodesOf(freshTree(state)));
  });

  it('stays the same as a parse from scratch through a run of edits of Markdown marks', () => {
    // A fixed sequence of pseudo-random small edits, each parsed on top of the one before.
    let seed = 12345;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const marks = ['\n', '\n\n', '`', '```\n', '#', '- ', '1. ', '> ', '===\n', '|', '*', '    ', 'x'];
    let state = EditorState.create({ doc: corpus.slice(0, 60_000), extensions: support });
    editorTree(state);
    for (let i = 0; i < 60; i++) {
      const at = next(state.doc.length);
      const change = next(4) === 0 ? { from: at, to: Math.min(state.doc.length, at + 1 + next(5)) } : { from: at, insert: marks[next(marks.length)] };
      state = state.update({ changes: change }).state;
      expect(nodesOf(editorTree(state)), `after edit ${i}`).toEqual(nodesOf(freshTree(state)));
    }
  }, 30_000);
});
