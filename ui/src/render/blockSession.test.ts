import { describe, expect, it } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import type { HelperWork } from './blockRender';
import { BlockSession, HELPER_PART_CHARS } from './blockSession';
import { renderUncached } from './pipeline';
import { packState, unpackState } from './stateTransfer';
import { pageAfter } from './testing';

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
    const handedOut: { seq: number; work: HelperWork[]; helpers: number }[] = [];
    const first = [...session.answer({ seq: 7, text, fresh: true, helpers: 3 }, (seq, work, helpers) => handedOut.push({ seq, work, helpers }))];
    expect(first.map((a) => a.partial)).toEqual([true]);
    expect(handedOut.map(({ seq, work, helpers }) => [seq, work.map((w) => w.part), helpers])).toEqual([[7, [0, 1, 2], 3]]);
    const [one, two, three] = handedOut[0]!.work.map((w) => ({ part: w.part, shapes: new BlockSession().renderSteps(w.steps) }));
    // Shapes for another request, or twice for one part, change nothing.
    expect([...session.adopt({ kind: 'shapes', seq: 6, ...one! })]).toEqual([]);
    expect([...session.adopt({ kind: 'shapes', seq: 7, ...three! })]).toEqual([]);
    expect([...session.adopt({ kind: 'shapes', seq: 7, ...one! })]).toEqual([]);
    expect([...session.adopt({ kind: 'shapes', seq: 7, ...one! })]).toEqual([]);
    const last = [...session.adopt({ kind: 'shapes', seq: 7, ...two! })];
    expect(last.map((a) => [a.partial, a.fresh])).toEqual([[false, false]]);
    expect(pageAfter([...first, ...last])).toBe(renderUncached(text));
  }, 60_000);

  it('renders a part itself when its helper failed and answered none', () => {
    const text = makeCorpus(40_000, 3);
    const session = new BlockSession();
    let work: HelperWork[] = [];
    const first = [...session.answer({ seq: 2, text, fresh: true, helpers: 2 }, (_, handed) => (work = handed))];
    expect(work.map((w) => w.part)).toEqual([0, 1]);
    expect([...session.adopt({ kind: 'shapes', seq: 2, part: 1, shapes: session.renderSteps(work[1]!.steps) })]).toEqual([]);
    const last = [...session.adopt({ kind: 'shapes', seq: 2, part: 0, shapes: [] })];
    expect(pageAfter([...first, ...last])).toBe(renderUncached(text));
  }, 60_000);

  it('hands a very large text to helpers in parts of a bounded size', () => {
    // One long block first: parts are cut by length, not by the number of blocks.
    const code = '```\n' + 'let x = 1;\n'.repeat(Math.ceil((HELPER_PART_CHARS * 0.9) / 11)) + '```\n\n';
    const text = code + 'A paragraph of some length to fill the text.\n\n'.repeat(Math.ceil((HELPER_PART_CHARS * 1.6) / 46));
    let work: HelperWork[] = [];
    [...new BlockSession().answer({ seq: 1, text, fresh: true, helpers: 2 }, (_, handed) => (work = handed))];
    expect(work).toHaveLength(3);
    for (const { steps } of work) expect(steps.reduce((sum, step) => sum + step.source.length, 0)).toBeLessThan(HELPER_PART_CHARS * 1.01);
  });

  it('goes on in a new session from what the old one handed over, with the same block ids', () => {
    // Besides the corpus: definitions and references whose labels are odd names, a lone surrogate, a NUL.
    const odd = '\n\n[__proto__]: /proto "t"\n[constructor]: /c\n\nSee [__proto__], [constructor][] and [^\u0000n].\n\n' +
      '[^\u0000n]: A note \ud800 with a lone half.\n\n# Heading \udc00 alone\n';
    const text = makeCorpus(30_000, 5) + odd;
    const old = new BlockSession();
    const first = [...old.answer({ seq: 1, text, fresh: true })];
    // The state crosses to the new worker packed, as one buffer.
    const renewed = new BlockSession();
    const state = old.handOver()!;
    const crossed = unpackState(structuredClone(packState(state)));
    expect(crossed).toEqual(state);
    renewed.takeOver(crossed);
    const edited = text.replace('\n\n', '\n\nA new paragraph.\n\n');
    const [fromOld] = [...old.answer({ seq: 2, text: edited, fresh: false })];
    const [fromNew] = [...renewed.answer({ seq: 2, text: edited, fresh: false })];
    expect(fromNew!.blocks).toEqual(fromOld!.blocks);
    // Only the edited block's HTML, and the notes' section after it, whose source lines moved.
    const sent = fromNew!.blocks.filter((b) => b.html !== undefined).map((b) => b.html!);
    expect(sent).toHaveLength(2);
    expect(sent[0]).toContain('paragraph.');
    expect(sent[1]).toContain('data-footnotes');
    expect(pageAfter([...first, fromNew!])).toBe(renderUncached(edited));
  }, 60_000);
});
