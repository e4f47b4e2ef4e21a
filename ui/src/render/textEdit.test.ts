import { describe, expect, it } from 'vitest';
import { applyEdit, editBetween } from './textEdit';

const long = 'abcdefghij'.repeat(2000);

describe('a text as an edit of another', () => {
  it.each([
    ['a key typed in the middle', long, long.slice(0, 9000) + 'x' + long.slice(9000), { at: 9000, remove: 0, insert: 'x' }],
    ['a key typed at the start', long, 'x' + long, { at: 0, remove: 0, insert: 'x' }],
    ['a key typed at the end', long, long + 'x', { at: long.length, remove: 0, insert: 'x' }],
    ['a part deleted', long, long.slice(0, 4100) + long.slice(4107), { at: 4100, remove: 7, insert: '' }],
    ['a part replaced', 'one two three', 'one 2 three', { at: 4, remove: 3, insert: '2' }],
    ['the same text', long, long, { at: long.length, remove: 0, insert: '' }],
    ['from nothing', '', 'new', { at: 0, remove: 0, insert: 'new' }],
    ['to nothing', 'old', '', { at: 0, remove: 3, insert: '' }],
    // The shared start and end do not overlap where a repeated character is doubled.
    ['a doubled letter', 'aaaa', 'aaaaa', { at: 4, remove: 0, insert: 'a' }],
    ['an emoji between emoji', '😀😀', '😀😁😀', { at: 3, remove: 0, insert: '\uDE01\uD83D' }],
  ])('%s', (_, previous, text, edit) => {
    expect(editBetween(previous, text)).toEqual(edit);
    expect(applyEdit(previous, edit)).toBe(text);
  });

  it.each([
    [{ at: 5, remove: 1, insert: '' }],
    [{ at: -1, remove: 0, insert: '' }],
    [{ at: 0, remove: 1.5, insert: '' }],
    [{ at: 0, remove: 0, insert: 7 as unknown as string }],
  ])('refuses an edit that does not fit the text: %o', (edit) => {
    expect(() => applyEdit('abcde', edit)).toThrow(RangeError);
  });
});
