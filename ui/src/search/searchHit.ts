// One match as the search panel lists it, whichever scope found it.

/**
 * One match. Positions are 1-based UTF-16 offsets into `lineText` (the editor's own unit), `matchEnd`
 * exclusive; `column` equals `matchStart`. `path` is empty for a match in the active document.
 */
export interface SearchHit {
  path: string;
  line: number;
  column: number;
  lineText: string;
  matchStart: number;
  matchEnd: number;
}

/**
 * The 1-based UTF-16 position in `text` of the 1-based position `scalar`, counted in Unicode scalar
 * values. A position past the end of the text lands past its last unit by the same amount.
 */
export function utf16Position(text: string, scalar: number): number {
  let units = 0;
  let counted = 0;
  const wanted = Math.max(0, scalar - 1);
  for (const char of text) {
    if (counted === wanted) return units + 1;
    units += char.length;
    counted += 1;
  }
  return units + (wanted - counted) + 1;
}
