import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Nodes } from 'mdast';
import { describe, expect, it } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { commonmarkExamples } from './commonmarkExamples';
import { parseMarkdownTree } from './markdownParser';
import { activeHeadingLine, collapseOutline, flattenOutline, type OutlineNode } from './outline';
import { extractOutline, headingText } from './outlineExtract';

const shape = (nodes: OutlineNode[]): unknown => nodes.map((n) => [n.level, n.text, n.line, ...(n.children.length ? [shape(n.children)] : [])]);

describe('extractOutline', () => {
  it.each([
    ['levels 1, 3, 2 nest under the first', '# A\n### B\n## C', [[1, 'A', 1, [[3, 'B', 2], [2, 'C', 3]]]]],
    ['a document that starts at level 3', '### A\n# B', [[3, 'A', 1], [1, 'B', 2]]],
    ['setext headings', 'A\n===\n\nB\n---', [[1, 'A', 1, [[2, 'B', 4]]]]],
    ['headings inside quotes and list items count', '> # Q\n\n- ## L', [[1, 'Q', 1, [[2, 'L', 3]]]]],
    ['not inside code, math or front matter', '---\ntitle: x\n---\n```\n# no\n```\n\n$$\n# no\n$$\n\n# Yes', [[1, 'Yes', 12]]],
    ['an image or only spaces gives the placeholder', '# ![i](x.png)\n\n#   ', [[1, '(无标题)', 1], [1, '(无标题)', 3]]],
    ['code, math, a line break and a note reference', 'a `c` $x^2$ b\\\nc[^n]\n===\n\n[^n]: note', [[1, 'a c x^2 b c[^n]', 1]]],
  ])('%s', (_name, text, expected) => {
    expect(shape(extractOutline(text))).toEqual(expected);
  });

  // What a parse of the whole text lists: the block-wise reading must list the same.
  const wholeParse = (text: string) => {
    const found: unknown[] = [];
    const walk = (node: Nodes) => {
      if (node.type === 'heading') found.push([node.depth, headingText(node) || '(无标题)', node.position!.start.line]);
      else if ('children' in node) node.children.forEach((child) => walk(child as Nodes));
    };
    walk(parseMarkdownTree(text));
    return found;
  };
  const listed = (text: string) => flattenOutline(extractOutline(text)).map((n) => [n.level, n.text, n.line]);
  const fixtures = path.resolve(__dirname, '../../../tests/fixtures/preview');

  it.each<readonly [string, string]>([
    ...commonmarkExamples().map((e) => [`CommonMark example ${e.number}`, e.markdown] as const),
    ...readdirSync(fixtures)
      .filter((name) => name.endsWith('.md'))
      .map((name) => [name, readFileSync(path.join(fixtures, name), 'utf8')] as const),
    ['a large document', makeCorpus(200_000, 5)],
  ])('lists what a parse of the whole text finds: %s', (_name, text) => {
    expect(listed(text)).toEqual(wholeParse(text));
  });

  it('follows edits of a large text, reading again only what changed', () => {
    let text = makeCorpus(100_000, 3);
    for (const edit of [
      (t: string) => `${t.slice(0, 5000)}\n\n# Inserted\n\n${t.slice(5000)}`,
      (t: string) => t.replace('# Inserted', 'Inserted\n---'),
      (t: string) => `---\ntitle: x\n---\n${t}`,
      (t: string) => t.slice(0, t.length / 2),
    ]) {
      text = edit(text);
      expect(listed(text)).toEqual(wholeParse(text));
    }
  });

  it('keeps few copies of large texts, however many it has seen', () => {
    const large = (i: number) => `# Large ${i}\n\n${'x'.repeat(1_500_000)}`;
    const first = extractOutline(large(0));
    for (let i = 1; i < 5; i++) extractOutline(large(i));
    // The first text was given up: asking again reads it afresh (a new outline), the newest answers from the cache.
    expect(extractOutline(large(0))).not.toBe(first);
    expect(extractOutline(large(0))).toBe(extractOutline(large(0)));
  });

  it('answers a repeated text from its cache', () => {
    const text = '# Cached';
    expect(extractOutline(text)).toBe(extractOutline(text));
  });
});

describe('the active heading and collapsing', () => {
  const outline = extractOutline('# A\n\n## B\n\n### C\n\n## D\n\n# E');

  it.each([
    [1, 1],
    [4, 3],
    [100, 9],
  ])('cursor on line %i marks the heading of line %i', (cursor, line) => {
    expect(activeHeadingLine(flattenOutline(outline), cursor)).toBe(line);
  });

  it('marks nothing above the first heading', () => {
    expect(activeHeadingLine(flattenOutline(extractOutline('text\n\n# A')), 1)).toBe(-1);
  });

  it('collapses the items below the top level that have children', () => {
    expect(collapseOutline(outline)).toEqual({ '0-0': true });
    expect(collapseOutline(extractOutline('# A\n## B\n## C'))).toEqual({});
  });
});
