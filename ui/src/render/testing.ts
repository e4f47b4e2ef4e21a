// For the render tests: the page as the preview keeps it.
import { shiftLines } from './lineMarks';
import type { RenderAnswer } from './renderProtocol';

/** The page's HTML after applying `answers` in order, as the page keeps blocks it was sent before. */
export function pageAfter(answers: RenderAnswer[]): string {
  const known = new Map<number, string>();
  let html = '';
  for (const answer of answers) {
    for (const block of answer.blocks) if (block.html !== undefined) known.set(block.id, block.html);
    html = answer.blocks.map((b) => shiftLines(known.get(b.id)!, b.line)).join('\n');
  }
  return html;
}
