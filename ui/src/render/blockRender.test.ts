import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { BlockRenderer, blockHtml, joinBlocks } from './blockRender';
import { splitBlocks, splitChanged } from './blocks';
import { renderUncached } from './pipeline';
import { commonmarkExamples } from './commonmarkExamples';

const fixtures = path.resolve(__dirname, '../../../tests/fixtures/preview');
const blockwise = (text: string) => joinBlocks(new BlockRenderer().render(text));

describe('splitting into blocks', () => {
  it.each([
    ['paragraphs at blank lines', 'a\n\nb\n\n\nc', ['a', 'b', 'c']],
    ['not inside a fence with blank lines', '```\na\n\nb\n```\n\nc', ['```\na\n\nb\n```', 'c']],
    ['not inside a math block', '$$\na\n\nb\n$$\n\nc', ['$$\na\n\nb\n$$', 'c']],
    ['not inside a loose list', '- a\n\n- b\n\nc', ['- a\n\n- b', 'c']],
    ['not before an indented line', 'a\n\n    b\n\nc', ['a\n\n    b', 'c']],
    ['not inside an open HTML element', '<details>\n\nx\n\n</details>\n\ny', ['<details>\n\nx\n\n</details>', 'y']],
    ['not inside a comment', '<!-- a\n\nb -->\n\nc', ['<!-- a\n\nb -->', 'c']],
    ['not inside front matter', '---\na: 1\n\nb: 2\n---\n\nc', ['---\na: 1\n\nb: 2\n---', 'c']],
    ['a tag in a code span opens nothing', 'use `<div>` here\n\nb', ['use `<div>` here', 'b']],
  ])('%s', (_name, text, parts) => {
    expect(splitBlocks(text).map((b) => b.text)).toEqual(parts);
  });

  it('splits an edited text as a fresh split does, keeping what lies outside the change', () => {
    let seed = 5;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const pieces = ['x', '\n', '\n\n', '```', '$$', '<div>', '</div>', '- ', '    ', '---', '<!--', '-->', '> '];
    let text = makeCorpus(20_000, 9);
    let blocks = splitBlocks(text);
    for (let i = 0; i < 300; i++) {
      const at = Math.floor(next() * text.length);
      const cut = next() < 0.3 ? Math.floor(next() * 20) : 0;
      const edited = text.slice(0, at) + pieces[Math.floor(next() * pieces.length)]! + text.slice(at + cut);
      const changed = splitChanged(text, blocks, edited);
      expect(changed).toEqual(splitBlocks(edited));
      text = edited;
      blocks = changed;
    }
  }, 60_000);

  it.each([
    ['a text that starts with blank lines, typed into at its start', '\n\nabc', 'x\n\nabc'],
    ['another text altogether', '\n\n\n# A\n\nb', 'c\n\nd'],
  ])('splits %s as a fresh split does', (_name, before, after) => {
    expect(splitChanged(before, splitBlocks(before), after)).toEqual(splitBlocks(after));
  });

  it('knows where each block starts', () => {
    expect(splitBlocks('\n\na\nb\n\n\nc').map((b) => b.line)).toEqual([3, 7]);
  });
});

describe('block-wise rendering equals a render of the whole text', () => {
  it.each(commonmarkExamples().map((e) => [e.number, e.markdown] as const))('CommonMark example %i', (_n, markdown) => {
    expect(blockwise(markdown)).toBe(renderUncached(markdown));
  });

  it.each<readonly [string, string]>([
    ['definitions after their use', '[a] and [b][]\n\n# T\n\n[a]: /one\n[b]: /two "Two"'],
    ['the first of two definitions wins', '[x]\n\n[x]: /first\n\n[x]\n\n[x]: /second'],
    ['definitions with punctuation', '[l]\n\n[l]: <a(b)&amp;c> "t \\"q\\" &copy;"'],
    ['repeated headings counted over the text', '# A\n\ntext\n\n# A\n\n## A 1\n\n# A'],
    ['a later block starting with a rule', 'a\n\n---\nb\n---'],
    ['footnotes', 'a[^1] b[^x]\n\n[^1]: one\n\nc[^1]\n\n[^x]: ex'],
    ['a note that refers to another and to a link', 'a[^n]\n\n[^n]: see[^m] and [l]\n\n[^m]: more\n    indented\n\n    code after\n\n[l]: /l'],
    ['notes inside a list', '- a[^n]\n\n  [^n]: inner\n\nb'],
    ['an indented block after a note', 'x[^n]\n\n[^n]: note\n\ntext\n\n    code'],
    ['an HTML element around Markdown', '<div>\n\n*a*\n\n</div>\n\nb'],
    ['labels with a NUL in them', 'a[^\0n] and [l\0]\n\n[^\0n]: note\n\n[l\0]: /l'],
    ...readdirSync(fixtures)
      .filter((name) => name.endsWith('.md'))
      .map((name) => [`the fixture ${name}`, readFileSync(path.join(fixtures, name), 'utf8')] as const),
  ])('%s', (_name, text) => {
    expect(blockwise(text)).toBe(renderUncached(text));
  });

  it('on a large document, also after edits', () => {
    const renderer = new BlockRenderer();
    let text = makeCorpus(100_000, 7);
    expect(joinBlocks(renderer.render(text))).toBe(renderUncached(text));
    const middle = text.indexOf('\n\n', text.length / 2);
    const edits = [
      (t: string) => t.slice(0, middle) + 'x' + t.slice(middle),
      (t: string) => t.slice(0, 10) + '\n\n# Overview\n\n' + t.slice(10),
      (t: string) => t.replace('[ref3]: https://example.com/ref/3', '[ref3]: https://example.org/changed'),
    ];
    for (const edit of edits) {
      text = edit(text);
      expect(joinBlocks(renderer.render(text))).toBe(renderUncached(text));
    }
  }, 60_000);

  it('with footnotes over a large document, also after edits', () => {
    const renderer = new BlockRenderer();
    const base = makeCorpus(60_000, 11).split('\n\n');
    for (let i = 5; i < base.length; i += 9) base[i] += `[^n${i % 4}]`;
    let text = base.join('\n\n') + '\n\n' + [0, 1, 2, 3].map((n) => `[^n${n}]: Note ${n} with *emphasis*.`).join('\n\n');
    expect(joinBlocks(renderer.render(text))).toBe(renderUncached(text));
    text = text.replace('[^n2]', '[^n3]');
    expect(joinBlocks(renderer.render(text))).toBe(renderUncached(text));
    text = '[^n1] first\n\n' + text;
    expect(joinBlocks(renderer.render(text))).toBe(renderUncached(text));
  }, 60_000);

  it('renders again only the block that changed, and hands out only its HTML to a caller holding the rest', () => {
    const renderer = new BlockRenderer();
    const text = makeCorpus(50_000, 3);
    const first = renderer.render(text);
    const held = new Map(first.blocks.map((b) => [b.id, b.relative!]));
    const at = text.indexOf('\n\n', 20_000);
    const edited = text.slice(0, at) + ' more' + text.slice(at);
    const result = renderer.render(edited, (id) => held.has(id));
    expect(renderer.rendered).toBe(1);
    expect(result.failed).toBe(false);
    expect(result.blocks.filter((b) => b.relative !== undefined)).toHaveLength(1);
    const page = result.blocks.map((b) => blockHtml({ ...b, relative: b.relative ?? held.get(b.id) })).join('\n');
    expect(page).toBe(renderUncached(edited));
  }, 60_000);

  it('keeps no HTML it handed out: a caller holding nothing gets every block rendered again', () => {
    const renderer = new BlockRenderer();
    const text = makeCorpus(20_000, 5);
    renderer.render(text);
    const blocks = renderer.rendered;
    expect(joinBlocks(renderer.render(text))).toBe(renderUncached(text));
    // Blocks with headings stay, as their ids count on from the blocks before.
    expect(renderer.rendered).toBeGreaterThan(blocks / 2);
  }, 60_000);
});
