// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { diffLines, diffSummary, type DiffLine } from './lineDiff';

const brief = (lines: DiffLine[] | null) =>
  lines?.map((l) => `${l.type === 'same' ? ' ' : l.type === 'add' ? '+' : '-'}${l.text}@${l.oldNo ?? '_'}/${l.newNo ?? '_'}`);

describe('diffLines', () => {
  it.each([
    ['a\nb\nc', 'a\nx\nc', [' a@1/1', '-b@2/_', '+x@_/2', ' c@3/3']],
    ['same', 'same', [' same@1/1']],
    ['', '', [' @1/1']],
    ['a\nb', 'a\nb\nc', [' a@1/1', ' b@2/2', '+c@_/3']],
    ['a\nb\nc\n', '', ['-a@1/_', '-b@2/_', '-c@3/_', ' @4/1']],
    // Where removing or adding first keep as much in common, the removal comes first.
    ['x', 'y', ['-x@1/_', '+y@_/1']],
    ['a\r\nb\r\n', 'a\nb\n', [' a@1/1', ' b@2/2', ' @3/3']],
  ])('%j against %j', (a, b, expected) => {
    expect(brief(diffLines(a, b))).toEqual(expected);
  });

  it('compares up to 1,500,000 line pairs and no more', () => {
    const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join('\n');
    expect(diffLines(lines(1500), lines(1000))).not.toBeNull();
    expect(diffLines(lines(1501), lines(1000))).toBeNull();
  });

  it('counts the added and removed lines', () => {
    expect(diffSummary(diffLines('a\nb\nc', 'a\nx\ny\nc')!)).toEqual({ added: 2, removed: 1 });
  });
});

describe('diffLines against diff(1)', () => {
  const dir = mkdtempSync(join(tmpdir(), 'line-diff-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  // A small generator with a fixed seed, so a failure can be run again as it was.
  let seed = 20250503;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  const randomText = () => {
    const count = Math.floor(random() * 40);
    // Few distinct lines, so the texts share many and the common part is not obvious.
    return Array.from({ length: count }, () => ['alpha', 'beta', 'gamma', '', 'delta', '中文'][Math.floor(random() * 6)]).join('\n');
  };

  /** What diff(1) counts, on files holding each text's lines (each line ends in LF). */
  function counted(a: string, b: string) {
    writeFileSync(join(dir, 'a'), a + '\n');
    writeFileSync(join(dir, 'b'), b + '\n');
    let out = '';
    try {
      out = execFileSync('diff', ['--minimal', join(dir, 'a'), join(dir, 'b')], { encoding: 'utf8' });
    } catch (error) {
      out = (error as { stdout: string }).stdout; // status 1: the files differ
    }
    const lines = out.split('\n');
    return { added: lines.filter((l) => l.startsWith('> ')).length, removed: lines.filter((l) => l.startsWith('< ')).length };
  }

  it('finds as many added and removed lines as diff on 200 random pairs of texts', () => {
    for (let round = 0; round < 200; round++) {
      const a = randomText();
      const b = random() < 0.5 ? randomText() : a.replace(/beta/, 'epsilon');
      const ours = diffLines(a, b)!;
      expect({ a, b, ...diffSummary(ours) }).toEqual({ a, b, ...counted(a, b) });
      // Kept and removed lines rebuild the old text, kept and added ones the new text.
      expect(ours.filter((l) => l.type !== 'add').map((l) => l.text).join('\n')).toBe(a);
      expect(ours.filter((l) => l.type !== 'del').map((l) => l.text).join('\n')).toBe(b);
    }
  });
});
