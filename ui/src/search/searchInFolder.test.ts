import { beforeEach, expect, it } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { utf16Position } from './searchHit';
import { searchInFolder } from './searchInFolder';

// Through the real bridge: the call channel is the one thing replaced, answering as the native side does.
let answer: () => unknown;
const sent: unknown[] = [];

beforeEach(() => {
  sent.length = 0;
  stubCommands({
    search_in_folder: (args) => {
      sent.push(args);
      return answer();
    },
  });
});

const ok = (value: unknown) => () => value;
const options = { caseSensitive: true, wholeWord: false, useRegex: true, maxResults: 2000 };

it('asks with the query as typed and answers hits whose positions are UTF-16 offsets', async () => {
  // The engine counts scalar values: in "😀 née x" the "x" is character 7; in UTF-16 it is unit 8.
  answer = ok({
    matches: [
      { path: '/w/a.md', line: 3, column: 7, line_text: '😀 née x', match_start: 7, match_end: 8 },
      { path: '/w/b.md', line: 1, column: 1, line_text: '😀😀ab', match_start: 1, match_end: 4 },
    ],
    truncated: false,
    scanned_files: 2,
    incomplete: true,
  });
  const result = await searchInFolder('/w', ' x ', options);
  expect(sent).toEqual([{ root: '/w', query: ' x ', ...options }]);
  expect(result).toEqual({
    matches: [
      { path: '/w/a.md', line: 3, column: 8, lineText: '😀 née x', matchStart: 8, matchEnd: 9 },
      { path: '/w/b.md', line: 1, column: 1, lineText: '😀😀ab', matchStart: 1, matchEnd: 6 },
    ],
    truncated: false,
    scannedFiles: 2,
    incomplete: true,
  });
});

it('reads an answer without matches or a count as empty, and truncated and incomplete as booleans', async () => {
  answer = ok({ truncated: 1 });
  expect(await searchInFolder('/w', 'q', options)).toEqual({ matches: [], truncated: true, scannedFiles: 0, incomplete: false });
});

it('rejects with the engine text unchanged', async () => {
  const text = '无效的搜索表达式：missing )';
  answer = () => {
    throw text;
  };
  await expect(searchInFolder('/w', 'a(', options)).rejects.toBe(text);
});

it.each([
  ['', 1, 1],
  ['abc', 3, 3],
  ['😀x', 2, 3],
  ['😀x', 3, 4],
  ['a😀😀b', 4, 6],
  ['中文', 3, 3],
  ['ab', 5, 5],
])('scalar position in %j: %d is UTF-16 position %d', (text, scalar, units) => {
  expect(utf16Position(text, scalar)).toBe(units);
});
