// Source lines in the HTML of a rendered block are written as markers, counted from the block's start, so
// that a block that moves keeps its HTML; the page turns them into the lines of the whole text.

export const LINE_OPEN = '\uE000';
export const LINE_CLOSE = '\uE001';
const LINE_MARK = /\uE000(\d+)\uE001/g;

/** Source lines counted from the block's start, turned into lines of the whole text for a block at `line`. */
export function shiftLines(html: string, line: number): string {
  return html.replace(LINE_MARK, (_, n: string) => String(Number(n) + line - 1));
}
