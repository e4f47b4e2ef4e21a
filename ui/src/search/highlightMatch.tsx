import type { ReactNode } from 'react';
import type { SearchHit } from './searchHit';

/**
 * The hit's line as the text before the match, the match in a `mark`, and the text after it. The outer
 * parts have elements of their own so the row can cut each from its far side and keep the match in view
 * on a long line; the text before it is isolated as left-to-right so its spaces stay where they are.
 */
export function highlightMatch(hit: SearchHit): ReactNode {
  const start = Math.max(0, hit.matchStart - 1);
  const end = Math.max(start, hit.matchEnd - 1);
  const text = hit.lineText;
  return (
    <>
      <span className="match-before">
        <bdi dir="ltr">{text.slice(0, start)}</bdi>
      </span>
      <mark>{text.slice(start, end)}</mark>
      <span className="match-after">{text.slice(end)}</span>
    </>
  );
}
