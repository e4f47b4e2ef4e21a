import { describe, expect, it } from 'vitest';
import { escapeRegExp } from './escapeRegExp';
import { DOCUMENT_HIT_LIMIT, findInDocument } from './findInDocument';

/** The hits as "line:start-end" on their line, with the matched text. */
const spans = (text: string, query: string, caseSensitive = false) =>
  findInDocument(text, query, caseSensitive).map(
    (hit) => `${hit.line}:${hit.matchStart}-${hit.matchEnd} ${hit.lineText.slice(hit.matchStart - 1, hit.matchEnd - 1)}`,
  );

describe('findInDocument', () => {
  it.each([
    ['an empty query finds nothing', 'abc', '', false, []],
    ['case is ignored unless asked for', 'Foo foo\nFOO', 'foo', false, ['1:1-4 Foo', '1:5-8 foo', '2:1-4 FOO']],
    ['case-sensitive', 'Foo foo\nFOO', 'foo', true, ['1:5-8 foo']],
    ['occurrences do not overlap', 'aaaaa', 'aa', false, ['1:1-3 aa', '1:3-5 aa']],
    ['expression characters are literal', 'a.b axb (x)* a+b\\c', 'a.b', false, ['1:1-4 a.b']],
    ['a query of brackets and stars', 'f(x)* = [1]', '(x)*', false, ['1:2-6 (x)*']],
    ['CR LF ends a line like LF', 'one\r\ntwo one\r\n', 'one', false, ['1:1-4 one', '2:5-8 one']],
    ['spaces are searched as spaces', 'a  b', '  ', false, ['1:2-4   ']],
    // UTF-16 units: the emoji takes two, so "x" after it starts at unit 4.
    ['positions count UTF-16 units', '😀 x 中x', 'x', false, ['1:4-5 x', '1:7-8 x']],
    ['an astral character is found whole', 'a😀b', '😀', false, ['1:2-4 😀']],
    ['case folding beyond ASCII', 'ÄRGER ärger', 'ärger', false, ['1:1-6 ÄRGER', '1:7-12 ärger']],
  ])('%s', (_, text, query, caseSensitive, expected) => {
    expect(spans(text, query, caseSensitive)).toEqual(expected);
  });

  it('gives whole hits: empty path, column equal to the start, the whole uncut line', () => {
    const line = `${'x'.repeat(600)} needle`;
    expect(findInDocument(`first\n${line}`, 'needle', false)).toEqual([
      { path: '', line: 2, column: 602, lineText: line, matchStart: 602, matchEnd: 608 },
    ]);
  });

  it('stops for good at the limit', () => {
    const text = 'ab '.repeat(300) + '\n' + 'ab '.repeat(400);
    const hits = findInDocument(text, 'ab', false);
    expect(hits).toHaveLength(DOCUMENT_HIT_LIMIT);
    expect(hits.at(-1)).toMatchObject({ line: 2, matchStart: 1 + 3 * 199 });
  });
});

it('escapeRegExp puts a backslash before every expression character and nothing else', () => {
  const special = '.*+?^${}()|[]\\';
  expect(escapeRegExp(special)).toBe([...special].map((c) => '\\' + c).join(''));
  expect(escapeRegExp('a-b #~&/中')).toBe('a-b #~&/中');
  expect(new RegExp(escapeRegExp(special), 'u').test(`x${special}y`)).toBe(true);
});
