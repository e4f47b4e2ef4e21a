import { describe, expect, it, vi } from 'vitest';
import { COUNT_STEP_CHARS, countInSteps, countingSlices, countText, detectLineEnding } from './textStats';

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

describe('counting a large text in slices', () => {
  const samples = [
    'one\n\ntwo',
    'one\r\n\r\ntwo\r\nthree\r\n\r\nfour',
    'a\n \t \n\n\nb c\n\nd😀e\n\n\n',
    '中文段落\n\n- list item\n- two\n\n```\ncode\n```\n\n',
    'a\rb\n\nc\r\n\r\nd',
    '  \n\n  \n\n',
  ];

  it.each(samples)('slices of %j add up to the counts of the whole', (text) => {
    for (const size of [0, 1, 2, 3, 5, 8]) {
      const slices = countingSlices(text, size);
      expect(slices.join('')).toBe(text);
      const sum = slices.map(countText).reduce((a, b) => ({
        words: a.words + b.words,
        chars: a.chars + b.chars,
        paragraphs: a.paragraphs + b.paragraphs,
      }));
      expect(sum).toEqual(countText(text));
      // A CRLF never splits into a lone CR and a lone LF.
      for (const slice of slices.slice(0, -1)) expect(slice.endsWith('\n')).toBe(true);
    }
  });

  it('counts a 1 MB document a slice per task, with the figures of one full count', () => {
    vi.useFakeTimers();
    try {
      const block = "## Heading\r\n\r\nSome words, 中文 and don't 😀.\r\n- item\r\n\r\n";
      const text = block.repeat(Math.ceil(1_000_000 / block.length)) + 'end\n';
      const done = vi.fn();
      const count = vi.fn(countText);
      countInSteps(text, done, count);
      expect(count).not.toHaveBeenCalled();
      vi.advanceTimersToNextTimer();
      expect(count).toHaveBeenCalledTimes(1);
      expect(done).not.toHaveBeenCalled();
      vi.runAllTimers();
      expect(count.mock.calls.length).toBeGreaterThan(10);
      for (const [slice] of count.mock.calls) expect(slice.length).toBeLessThan(COUNT_STEP_CHARS + block.length);
      expect(done).toHaveBeenCalledExactlyOnceWith({ counts: countText(text), lineEnding: 'MIXED' });
    } finally {
      vi.useRealTimers();
    }
  });

  it('stops when cancelled', () => {
    vi.useFakeTimers();
    try {
      const done = vi.fn();
      const cancel = countInSteps('word\n\n'.repeat(100_000), done);
      vi.advanceTimersToNextTimer();
      cancel();
      vi.runAllTimers();
      expect(done).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
