// The search of the active document, done in the page: literal text, optionally case-sensitive.
import { escapeRegExp } from './escapeRegExp';
import type { SearchHit } from './searchHit';

/** The most hits one document search lists. */
export const DOCUMENT_HIT_LIMIT = 500;

/**
 * Every occurrence of `query` in `text`, line by line, left to right and without overlap; at most
 * `DOCUMENT_HIT_LIMIT`. Positions count UTF-16 units, as the editor does; `lineText` is the whole line.
 */
export function findInDocument(text: string, query: string, caseSensitive: boolean): SearchHit[] {
  if (query === '') return [];
  // Unicode mode: case folding covers every script, and a match never splits a surrogate pair.
  const pattern = new RegExp(escapeRegExp(query), caseSensitive ? 'gu' : 'giu');
  const hits: SearchHit[] = [];
  const lines = text.split('\n');
  for (let index = 0; index < lines.length; index++) {
    const raw = lines[index]!;
    const lineText = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    for (const found of lineText.matchAll(pattern)) {
      const start = found.index + 1;
      hits.push({ path: '', line: index + 1, column: start, lineText, matchStart: start, matchEnd: start + found[0].length });
      if (hits.length === DOCUMENT_HIT_LIMIT) return hits;
    }
  }
  return hits;
}
