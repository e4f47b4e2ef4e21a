// A text as an edit of another: the part they share at the start and at the end, and what stands between.

const COMPARED_RUN = 4096;

/**
 * How many characters, up to `limit`, two texts have in common, given `same` (offset, length) comparing a
 * run at the same offset of both. Runs are compared whole, as the engine compares strings much faster than
 * a loop over characters does; within the run where they differ, halves find the character.
 */
function commonLength(limit: number, same: (at: number, length: number) => boolean): number {
  let common = 0;
  while (common + COMPARED_RUN <= limit && same(common, COMPARED_RUN)) common += COMPARED_RUN;
  for (let run = COMPARED_RUN >> 1; run > 0; run >>= 1) if (common + run <= limit && same(common, run)) common += run;
  return common;
}

/** How many characters `previous` and `text` share at their start, and then at their end. */
export function sharedEnds(previous: string, text: string): { prefix: number; suffix: number } {
  const shorter = Math.min(previous.length, text.length);
  const prefix = commonLength(shorter, (at, length) => previous.slice(at, at + length) === text.slice(at, at + length));
  const fromEnd = (whole: string, at: number, length: number) => whole.slice(whole.length - at - length, whole.length - at);
  const suffix = commonLength(shorter - prefix, (at, length) => fromEnd(previous, at, length) === fromEnd(text, at, length));
  return { prefix, suffix };
}

/** `remove` characters at `at` of a text give way to `insert`. */
export interface TextEdit {
  at: number;
  remove: number;
  insert: string;
}

/** The edit that makes `text` of `previous`. */
export function editBetween(previous: string, text: string): TextEdit {
  const { prefix, suffix } = sharedEnds(previous, text);
  return { at: prefix, remove: previous.length - prefix - suffix, insert: text.slice(prefix, text.length - suffix) };
}

/** `text` with `edit` made; throws for an edit that does not fit the text. */
export function applyEdit(text: string, edit: TextEdit): string {
  const { at, remove, insert } = edit;
  const fits = Number.isInteger(at) && Number.isInteger(remove) && at >= 0 && remove >= 0 && at + remove <= text.length;
  if (!fits || typeof insert !== 'string') throw new RangeError(`edit at ${at} removing ${remove} does not fit a text of ${text.length}`);
  return text.slice(0, at) + insert + text.slice(at + remove);
}
