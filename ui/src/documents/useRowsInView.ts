// Which lines of a long list of fixed-height lines lie in view, for a list that scrolls inside the
// nearest scrolling ancestor: the workspace tree and the cloud section above it both scroll with the
// sidebar, each list at its own offset in it.
import { useLayoutEffect, useState, type RefObject } from 'react';
import { rowWindow } from './FileTreeRows';

function scrollParentOf(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === 'auto' || overflowY === 'scroll') return at;
  }
  return null;
}

/**
 * The first and past-the-last of `count` lines of `rowHeight` pixels in `block` to draw: those in
 * the view of its scrolling ancestor, with a margin. Measured again on every scroll and resize and
 * whenever the list comes into view or leaves it; the caller renders again only when the lines to
 * draw change, not on every scroll event.
 */
export function useRowsInView(block: RefObject<HTMLElement | null>, count: number, rowHeight: number): [number, number] {
  const [view, setView] = useState(() => rowWindow(count, 0, 800, 10, rowHeight));
  useLayoutEffect(() => {
    const show = (top: number, height: number) => {
      const next = rowWindow(count, top, height, 10, rowHeight);
      setView((now) => (now[0] === next[0] && now[1] === next[1] ? now : next));
    };
    const element = block.current;
    const scroller = element && scrollParentOf(element);
    if (!element || !scroller) {
      show(0, 800);
      return;
    }
    const measure = () => {
      const offset = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      show(-offset, scroller.clientHeight || 800);
    };
    measure();
    scroller.addEventListener('scroll', measure, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(scroller);
    // What lies above the list can move it without any scroll (the cloud section opening or closing
    // above the tree): the list coming into view or leaving it is measured too.
    const crossing = typeof IntersectionObserver === 'undefined' ? null : new IntersectionObserver(measure, { root: scroller });
    crossing?.observe(element);
    return () => {
      scroller.removeEventListener('scroll', measure);
      observer?.disconnect();
      crossing?.disconnect();
    };
  }, [block, count, rowHeight]);
  // Until the effect has measured the new count, the lines drawn before may lie past its end.
  return [Math.min(view[0], count), Math.min(view[1], count)];
}
