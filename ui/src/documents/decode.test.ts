import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { decodeBytes, invisibleRatio } from './decode';

const fixtures = path.join(import.meta.dirname, '../../../tests/fixtures/encodings/');
const bytesOf = (name: string) => new Uint8Array(readFileSync(fixtures + name));
const sample = readFileSync(fixtures + 'sample.txt', 'utf8').replaceAll('\n', '\r\n');
const table = JSON.parse(readFileSync(fixtures + 'cases.json', 'utf8')) as {
  fourByteLine: string;
  cases: [string, string, boolean][];
};

describe('decodeBytes over the encoding fixtures', () => {
  const cases = table.cases.map(([file, encoding, fourByte]) => [
    file,
    encoding,
    fourByte ? `${sample}${table.fourByteLine}\r\n` : sample,
  ]);
  it.each(cases)('%s reads as %s, text intact, CR LF kept', (file, encoding, text) => {
    expect(decodeBytes(bytesOf(file))).toEqual({ text, encoding, lossy: false });
  });

  it('a binary file falls through to lossy UTF-8', () => {
    const decoded = decodeBytes(bytesOf('binary.md'));
    expect(decoded.encoding).toBe('UTF-8');
    expect(decoded.lossy).toBe(true);
    expect(decoded.text.startsWith('\uFFFDPNG\r\n')).toBe(true);
  });
});

describe('decodeBytes edge cases', () => {
  const bytes = (...values: number[]) => new Uint8Array(values);
  it.each([
    ['empty input', bytes(), '', 'UTF-8', false],
    ['only a UTF-8 mark', bytes(0xef, 0xbb, 0xbf), '', 'UTF-8 BOM', false],
    ['zeros at odd offsets', bytes(0x61, 0, 0x62, 0), 'ab', 'UTF-16LE', false],
    ['zeros at even offsets', bytes(0, 0x61, 0, 0x62), 'ab', 'UTF-16BE', false],
    ['three bytes never reach the UTF-16 test: GBK takes them', bytes(0x61, 0, 0x62), 'a\0b', 'GBK', false],
    ['a malformed sequence after a UTF-8 mark', bytes(0xef, 0xbb, 0xbf, 0x61, 0xff), 'a\uFFFD', 'UTF-8 BOM', true],
    ['an odd byte after a UTF-16LE mark', bytes(0xff, 0xfe, 0x61, 0, 0x62), 'a\uFFFD', 'UTF-16LE', true],
    ['a U+FFFD of the file itself is no loss', bytes(0xef, 0xbf, 0xbd), '\uFFFD', 'UTF-8', false],
  ])('%s', (_, input, text, encoding, lossy) => {
    expect(decodeBytes(input)).toEqual({ text, encoding, lossy });
  });

  it('valid UTF-8 holding U+0000 is not taken for UTF-8', () => {
    // Zeros at even offsets make it UTF-16BE by the zero-byte test.
    expect(decodeBytes(bytes(0, 0x41, 0, 0x42)).encoding).toBe('UTF-16BE');
  });
});

describe('invisibleRatio', () => {
  it.each([
    ['', 0],
    ['a\tb\r\nc', 0],
    ['\u0001' + 'a'.repeat(19), 0.05],
    ['\uFFFD' + 'a'.repeat(3), 0.25],
  ])('%j gives %d', (text, ratio) => {
    expect(invisibleRatio(text)).toBeCloseTo(ratio);
  });
});
