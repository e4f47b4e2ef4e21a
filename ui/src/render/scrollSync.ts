// Editor and preview scroll together in the split view, matched by the source lines the rendered elements
// carry (by the fraction scrolled where the page has none). The side the user scrolls holds a short lock,
// so that the side that follows does not scroll it back; a jump made by the program mutes both sides.
import { EditorView } from '@codemirror/view';

/** The live editor, or none while no editor is shown. */
export type EditorSource = () => EditorView | null;

export type ScrollSide = 'editor' | 'preview';

/** Life of the side lock. */
export const SCROLL_LOCK_MS = 160;
/** The reading line below the top of each side. */
export const SCROLL_SYNC_OFFSET = 8;
const PROBE_INSET_X = 12;
const EDITOR_CHECK_MS = 800;

/** An element of the page and the source line it comes from. */
export interface ScrollAnchor {
  line: number;
  el: HTMLElement;
}

let lock: ScrollSide | null = null;
let lockTimer: ReturnType<typeof setTimeout> | null = null;
let mutedUntil = 0;

/** The side `side` drives the synchronisation for the next `ms`. */
export function claimScrollLock(side: ScrollSide, ms = SCROLL_LOCK_MS) {
  if (lockTimer !== null) clearTimeout(lockTimer);
  lock = side;
  lockTimer = setTimeout(() => {
    lock = null;
    lockTimer = null;
  }, ms);
}

/** Neither side follows the other for `ms` (a longer mute already set is kept). */
export function suppressScrollSync(ms = 320) {
  mutedUntil = Math.max(mutedUntil, Date.now() + ms);
}

export const isScrollSyncMuted = () => Date.now() < mutedUntil;

export const isScrollLockedByOther = (side: ScrollSide) => lock !== null && lock !== side;

/** The 1-based line at the top of the editor's visible area. */
export function editorTopLine(view: EditorView): number {
  const rect = view.scrollDOM.getBoundingClientRect();
  const pos = view.posAtCoords({ x: rect.left + PROBE_INSET_X, y: rect.top + SCROLL_SYNC_OFFSET }, false);
  return pos === null ? 1 : view.state.doc.lineAt(pos).number;
}

/** Every element of the page with a numeric source line, by line (equal lines in page order). */
export function collectScrollAnchors(preview: HTMLElement): ScrollAnchor[] {
  const anchors: ScrollAnchor[] = [];
  for (const el of preview.querySelectorAll<HTMLElement>('[data-source-line]')) {
    const line = Number(el.getAttribute('data-source-line'));
    if (el.getAttribute('data-source-line')!.trim() !== '' && Number.isFinite(line)) anchors.push({ line, el });
  }
  // Array sort is stable: anchors of one line keep their page order.
  return anchors.sort((a, b) => a.line - b.line);
}

/** How far `element` lies below the top of the scrolling element's content. */
export function offsetWithin(scroller: HTMLElement, element: HTMLElement): number {
  return element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

const fraction = (el: HTMLElement) => {
  const range = el.scrollHeight - el.clientHeight;
  return range > 0 ? el.scrollTop / range : 0;
};

/** Scrolls the preview to the place the editor shows. */
export function syncPreviewToEditor(view: EditorView, preview: HTMLElement) {
  const anchors = collectScrollAnchors(preview);
  if (anchors.length === 0) {
    preview.scrollTop = fraction(view.scrollDOM) * (preview.scrollHeight - preview.clientHeight);
    return;
  }
  const line = editorTopLine(view);
  let current = anchors[0]!;
  let next: ScrollAnchor | null = null;
  if (current.line <= line) {
    for (const anchor of anchors) {
      if (anchor.line <= line) current = anchor;
      else {
        next = anchor;
        break;
      }
    }
  }
  const top = offsetWithin(preview, current.el);
  let target = top;
  if (next) {
    const share = Math.min(1, Math.max(0, (line - current.line) / (next.line - current.line)));
    target += share * (offsetWithin(preview, next.el) - top);
  }
  preview.scrollTop = Math.max(0, target - SCROLL_SYNC_OFFSET);
}

/** Scrolls the editor to the source line at the preview's reading line. */
export function syncEditorToPreview(preview: HTMLElement, view: EditorView) {
  const anchors = collectScrollAnchors(preview);
  if (anchors.length === 0) {
    const scroller = view.scrollDOM;
    scroller.scrollTop = fraction(preview) * (scroller.scrollHeight - scroller.clientHeight);
    return;
  }
  const y = preview.scrollTop + SCROLL_SYNC_OFFSET;
  let current = anchors[0]!;
  for (const anchor of anchors) {
    if (offsetWithin(preview, anchor.el) > y) break;
    current = anchor;
  }
  const doc = view.state.doc;
  const line = doc.line(Math.max(1, Math.min(current.line, doc.lines)));
  view.dispatch({ effects: EditorView.scrollIntoView(line.from, { y: 'start', yMargin: SCROLL_SYNC_OFFSET }) });
}

/** Binds both directions for `preview` while `enabled()`; answers the unbinding. */
export function bindScrollSync(preview: HTMLElement, enabled: () => boolean, editor: EditorSource): () => void {
  const follows = (side: ScrollSide) => enabled() && !isScrollSyncMuted() && !isScrollLockedByOther(side);
  const onEditorScroll = () => {
    const view = editor();
    if (!follows('editor') || !view) return;
    claimScrollLock('editor');
    syncPreviewToEditor(view, preview);
  };
  const onPreviewScroll = () => {
    const view = editor();
    if (!follows('preview') || !view) return;
    claimScrollLock('preview');
    syncEditorToPreview(preview, view);
  };
  preview.addEventListener('scroll', onPreviewScroll, { passive: true });

  // The editor view comes and goes with its pane: look every while which element scrolls it now.
  let listened: HTMLElement | null = null;
  const attach = () => {
    const scroller = editor()?.scrollDOM ?? null;
    if (scroller === listened) return;
    listened?.removeEventListener('scroll', onEditorScroll);
    scroller?.addEventListener('scroll', onEditorScroll, { passive: true });
    listened = scroller;
  };
  attach();
  const check = setInterval(attach, EDITOR_CHECK_MS);
  return () => {
    clearInterval(check);
    listened?.removeEventListener('scroll', onEditorScroll);
    preview.removeEventListener('scroll', onPreviewScroll);
  };
}
