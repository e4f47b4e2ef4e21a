// Going from a listed hit to its text in the editor.
import type { Text } from '@codemirror/state';
import { useTabStore } from '../documents/tabStore';
import { getActiveEditor, gotoLine } from '../editor';
import type { SearchHit } from './searchHit';

/** How long a freshly opened document takes to show in the editor before its hit is selected. */
export const OPEN_SETTLE_MS = 120;

const BYTE_ORDER_MARK = '\uFEFF';

/**
 * The document range of the hit's match on its line (the last line when the document got shorter),
 * cut at the line's end; null when nothing of it is left on the line.
 */
export function hitRange(doc: Text, hit: SearchHit): { from: number; to: number } | null {
  const line = doc.line(Math.max(1, Math.min(doc.lines, Math.trunc(hit.line) || 1)));
  // The engine keeps a file's byte-order mark as the first character of its first line; the editor
  // shows the text without it, so every position on that line sits one unit further left.
  const shift = hit.lineText.startsWith(BYTE_ORDER_MARK) && !line.text.startsWith(BYTE_ORDER_MARK) ? 1 : 0;
  const from = line.from + Math.max(0, hit.matchStart - 1 - shift);
  const to = Math.min(line.to, line.from + Math.max(0, hit.matchEnd - 1 - shift));
  return to > from ? { from, to } : null;
}

/** Moves the live editor to the hit's line and selects its match. */
function selectHit(hit: SearchHit): void {
  const view = getActiveEditor();
  if (!view) return;
  gotoLine(view, hit.line);
  const range = hitRange(view.state.doc, hit);
  if (range) view.dispatch({ selection: { anchor: range.from, head: range.to } });
  view.focus();
}

/**
 * Shows the hit: a hit in another file opens that file first and is selected once the editor shows it;
 * a file that cannot be opened leaves everything as it is (the tab store reports it).
 */
export async function jumpToHit(hit: SearchHit): Promise<void> {
  const tabs = useTabStore.getState();
  if (hit.path === '' || hit.path === tabs.activeTab()?.path) {
    selectHit(hit);
    return;
  }
  if (!(await tabs.openPath(hit.path))) return;
  await new Promise((resolve) => setTimeout(resolve, OPEN_SETTLE_MS));
  selectHit(hit);
}
