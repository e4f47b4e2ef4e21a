import { describe, expect, it } from 'vitest';
import { countText, detectLineEnding } from './textStats';

describe('countText', () => {
  it.each([
    ['', 0, 0, 0],
    ['hello world', 2, 11, 1],
    ['你好世界啊', 5, 5, 1],
    ["don't", 1, 5, 1],
    ['well-known', 1, 10, 1],
    ['a_b1', 1, 4, 1],
    ['it’s fine', 2, 9, 1],
    ['日本語とカタカナ', 8, 8, 1],
    ['中文English混排', 5, 11, 1],
    ['😀 emoji 👍🏽', 1, 10, 1],
    ['one\ntwo', 2, 7, 1],
    ['one\n\ntwo', 2, 8, 2],
    ['one\n   \ntwo', 2, 11, 2],
    ['one\r\n\r\ntwo\r\nthree', 3, 17, 2],
    ['one\n \t \n\n\nthree\r\n\r\n', 2, 19, 2],
    ['  \n\n  ', 0, 6, 0],
    ['a.b,c;d', 4, 7, 1],
    ['- one\n- two\n\n---\n', 2, 17, 2],
    ["rock 'n' roll -- ' ’", 3, 20, 1],
  ])('%j counts %i words, %i characters, %i paragraphs', (text, words, chars, paragraphs) => {
    expect(countText(text)).toEqual({ words, chars, paragraphs });
  });
});

describe('detectLineEnding', () => {
  it.each([
    ['', 'LF'],
    ['one line', 'LF'],
    ['a\nb\n', 'LF'],
    ['a\r\nb\r\n', 'CRLF'],
    ['a\rb\r', 'CR'],
    ['a\r\nb\nc', 'MIXED'],
    ['a\rb\nc', 'MIXED'],
    ['a\r\nb\rc', 'MIXED'],
  ])('%j is %s', (text, ending) => {
    expect(detectLineEnding(text)).toBe(ending);
  });
});
