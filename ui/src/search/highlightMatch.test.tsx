import { expect, it } from 'vitest';
import { render } from '../shell/testing';
import { highlightMatch } from './highlightMatch';
import type { SearchHit } from './searchHit';

const hit = (lineText: string, matchStart: number, matchEnd: number): SearchHit => ({
  path: '',
  line: 1,
  column: matchStart,
  lineText,
  matchStart,
  matchEnd,
});

it.each([
  ['a match inside the line', hit('say hello there', 5, 10), ['say ', 'hello', ' there']],
  ['a match at the start', hit('hello', 1, 6), ['', 'hello', '']],
  ['an end before the start marks nothing', hit('abc', 3, 1), ['ab', '', 'c']],
  ['a start before the line clamps to it', hit('abc', 0, 2), ['', 'a', 'bc']],
  ['text after the line end marks what is there', hit('abc', 2, 9), ['a', 'bc', '']],
  ['UTF-16 positions around an emoji', hit('😀 ok 😀', 4, 6), ['😀 ', 'ok', ' 😀']],
])('%s', (_, given, parts) => {
  const { container } = render(<span>{highlightMatch(given)}</span>);
  const row = container.firstElementChild!;
  expect([...row.children].map((part) => part.tagName.toLowerCase())).toEqual(['span', 'mark', 'span']);
  expect([...row.children].map((part) => part.textContent)).toEqual(parts);
});
