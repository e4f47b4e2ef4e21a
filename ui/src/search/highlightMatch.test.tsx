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
  ['a match inside the line', hit('say hello there', 5, 10), 'say <mark>hello</mark> there'],
  ['a match at the start', hit('hello', 1, 6), '<mark>hello</mark>'],
  ['an end before the start marks nothing', hit('abc', 3, 1), 'ab<mark></mark>c'],
  ['a start before the line clamps to it', hit('abc', 0, 2), '<mark>a</mark>bc'],
  ['text after the line end marks what is there', hit('abc', 2, 9), 'a<mark>bc</mark>'],
])('%s', (_, given, html) => {
  const { container } = render(<span>{highlightMatch(given)}</span>);
  expect(container.firstElementChild!.innerHTML).toBe(html);
});
