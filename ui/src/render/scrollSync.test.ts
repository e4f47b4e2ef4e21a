import { EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  bindScrollSync,
  claimScrollLock,
  collectScrollAnchors,
  suppressScrollSync,
  syncEditorToPreview,
  syncPreviewToEditor,
} from './scrollSync';

/** A scrolling element whose geometry the test sets: children at fixed offsets in its content. */
function scroller({ scrollHeight = 2000, clientHeight = 400 } = {}) {
  const el = document.createElement('div');
  Object.defineProperty(el, 'scrollHeight', { value: scrollHeight });
  Object.defineProperty(el, 'clientHeight', { value: clientHeight });
  el.getBoundingClientRect = () => ({ top: 100, left: 0 }) as DOMRect;
  document.body.append(el);
  return el;
}

function anchor(preview: HTMLElement, line: string, offset: number, parent: HTMLElement = preview) {
  const el = document.createElement('p');
  el.setAttribute('data-source-line', line);
  el.getBoundingClientRect = () => ({ top: 100 + offset - preview.scrollTop, left: 0 }) as DOMRect;
  parent.append(el);
  return el;
}

/** An editor whose top visible line the test sets. */
function editor(lines: number, topLine: number) {
  const state = EditorState.create({ doc: Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join('\n') });
  const scrollDOM = scroller();
  const dispatch = vi.fn();
  const view = {
    state,
    scrollDOM,
    dispatch,
    posAtCoords: () => state.doc.line(topLine).from,
  } as unknown as EditorView;
  return { view, dispatch };
}

afterEach(() => {
  document.body.replaceChildren();
});

describe('preview follows the editor', () => {
  it.each([
    ['between anchors of lines 10 and 20, at line 15, half-way', 15, 1000 + 250 - 8],
    ['above the first anchor, at the first', 2, 1000 - 8],
    ['past the last anchor, at the last', 90, 1500 - 8],
  ])('%s', (_name, top, expected) => {
    const preview = scroller();
    anchor(preview, '10', 1000);
    anchor(preview, '20', 1500);
    syncPreviewToEditor(editor(100, top).view, preview);
    expect(preview.scrollTop).toBe(expected);
  });

  it('matches by the fraction scrolled where the page has no anchor', () => {
    const preview = scroller();
    const { view } = editor(100, 1);
    Object.defineProperty(view.scrollDOM, 'scrollTop', { value: 800, writable: true });
    syncPreviewToEditor(view, preview);
    expect(preview.scrollTop).toBe(800);
  });

  it('takes the inner of two anchors on one line, and skips anchors that are no number', () => {
    const preview = scroller();
    const item = anchor(preview, '5', 300);
    const inner = anchor(preview, '5', 310, item);
    anchor(preview, 'x', 0);
    anchor(preview, '', 0);
    expect(collectScrollAnchors(preview).map((a) => a.el)).toEqual([item, inner]);
  });
});

describe('editor follows the preview', () => {
  it.each([
    ['the anchor at the reading line', 1000, 42],
    ['an anchor beyond the last line goes to the last line', 3000, 50],
  ])('%s', (_name, scrollTop, line) => {
    const preview = scroller({ scrollHeight: 5000 });
    anchor(preview, '1', 0);
    anchor(preview, '42', 1005);
    anchor(preview, '80', 3005);
    preview.scrollTop = scrollTop;
    const { view, dispatch } = editor(50, 1);
    syncEditorToPreview(preview, view);
    const effect = dispatch.mock.calls[0]![0].effects;
    expect(effect.value.range.from).toBe(view.state.doc.line(line).from);
    expect([effect.value.y, effect.value.yMargin]).toEqual(['start', 8]);
  });
});

describe('binding', () => {
  it('lets neither side follow while off, while muted, or while the other side holds the lock', () => {
    vi.useFakeTimers();
    try {
      const preview = scroller();
      anchor(preview, '1', 0);
      const { view, dispatch } = editor(10, 1);
      let on = false;
      const unbind = bindScrollSync(preview, () => on, () => view);
      preview.dispatchEvent(new Event('scroll'));
      expect(dispatch).not.toHaveBeenCalled();

      on = true;
      claimScrollLock('editor');
      preview.dispatchEvent(new Event('scroll'));
      expect(dispatch).not.toHaveBeenCalled();
      vi.advanceTimersByTime(160);

      suppressScrollSync(320);
      preview.dispatchEvent(new Event('scroll'));
      expect(dispatch).not.toHaveBeenCalled();
      vi.advanceTimersByTime(320);

      preview.dispatchEvent(new Event('scroll'));
      expect(dispatch).toHaveBeenCalledTimes(1);
      unbind();
      vi.advanceTimersByTime(200);
      preview.dispatchEvent(new Event('scroll'));
      expect(dispatch).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
