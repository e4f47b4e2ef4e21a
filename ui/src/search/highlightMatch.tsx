import type { ReactNode } from 'react';
import type { SearchHit } from './searchHit';

/** The hit's line as the text before the match, the match in a `mark`, and the text after it. */
export function highlightMatch(hit: SearchHit): ReactNode {
  const start = Math.max(0, hit.matchStart - 1);
  const end = Math.max(start, hit.matchEnd - 1);
  const text = hit.lineText;
  return (
    <>
      {text.slice(0, start)}
      <mark>{text.slice(start, end)}</mark>
      {text.slice(end)}
    </>
  );
}
