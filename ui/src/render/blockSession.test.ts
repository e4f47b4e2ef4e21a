import { describe, expect, it } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { BlockSession } from './blockSession';
import { shiftLines } from './lineMarks';
import { renderUncached } from './pipeline';
import type { RenderAnswer } from './renderProtocol';

/** The page's HTML after applying `answers` in order, as the page keeps blocks it was sent before. */
function pageAfter(answers: RenderAnswer[]): string {
  const known = new Map<number, string>();
  let html = '';
  for (const answer of answers) {
    for (const block of answer.blocks) if (block.html !== undefined) known.set(block.id, block.html);
    html = answer.blocks.map((b) => shiftLines(known.get(b.id)!, b.line)).join('\n');
  }
  return html;
}

describe('the render session', () => {
  it('answers a large fresh text with its opening part first, then the whole', () => {
    const text = makeCorpus(40_000, 4);
    const answers = [...new BlockSession().answer({ seq: 1, text, fresh: true })];
    expect(answers.map((a) => [a.partial, a.fresh])).toEqual([
      [true, true],
      [false, false],
    ]);
    expect(answers[0]!.blocks.length).toBeLessThan(answers[1]!.blocks.length);
    expect(pageAfter(answers)).toBe(renderUncached(text));
  }, 60_000);

  it('puts together the parts helpers rendered, as one render would', () => {
    const text = makeCorpus(40_000, 8) + '\n\nNote[^a].\n\n[^a]: The note.\n';
    const session = new BlockSession();
    const first = [...session.answer({ seq: 7, text, fresh: true, helpers: 3 })];
    expect(first.map((a) => a.partial)).toEqual([true]);
    const parts = [0, 1, 2].map((part) => new BlockSession().shapesFor({ kind: 'shapesFor', text, part, parts: 3 }));
    expect([...session.adopt({ kind: 'shapes', seq: 7, shapes: parts[0]! })]).toEqual([]);
    expect([...session.adopt({ kind: 'shapes', seq: 6, shapes: parts[1]! })]).toEqual([]);
    expect([...session.adopt({ kind: 'shapes', seq: 7, shapes: parts[1]! })]).toEqual([]);
    const last = [...session.adopt({ kind: 'shapes', seq: 7, shapes: parts[2]! })];
    expect(last.map((a) => [a.partial, a.fresh])).toEqual([[false, false]]);
    expect(pageAfter([...first, ...last])).toBe(renderUncached(text));
  }, 60_000);
});
