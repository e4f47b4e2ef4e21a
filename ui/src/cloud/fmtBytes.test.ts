import { expect, it } from 'vitest';
import { fmtBytes } from './fmtBytes';

it.each([
  [0, '0 B'],
  [512, '512 B'],
  [1023, '1023 B'],
  [1024, '1.0 KB'],
  [1536, '1.5 KB'],
  [1075, '1.0 KB'],
  [1076, '1.1 KB'],
  [1048575, '1024.0 KB'],
  [1048576, '1.0 MB'],
  [5 * 1024 ** 3, '5120.0 MB'],
])('%i bytes is %s', (n, text) => {
  expect(fmtBytes(n)).toBe(text);
});
