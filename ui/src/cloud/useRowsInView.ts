// Which lines of a long list of fixed-height lines lie in view, for a list that scrolls inside an
// ancestor it does not own (the cloud section scrolls with the sidebar's tree).
import { useLayoutEffect, useState, type RefObject } from 'react';
import { rowWindow } from '../documents/FileTreeRows';

function scrollParentOf(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === 'auto' || overflowY === 'scroll') return at;
  }
  return null;
}

/**
 * The first and past-the-last of `count` lines of `rowHeight` pixels in `block` to draw: those in
 * the view of its scrolling ancestor, with a margin. Measured again on every scroll and resize.
 */
export function useRowsInView(block: RefObject<HTMLElement | null>, count: number, rowHeight: number): [number, number] {
  const [view, setView] = useState({ top: 0, height: 800 });
  useLayoutEffect(() => {
    const element = block.current;
    const scroller = element && scrollParentOf(element);
    if (!element || !scroller) return;
    const measure = () => {
      const offset = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      setView({ top: -offset, height: scroller.clientHeight || 800 });
    };
    measure();
    scroller.addEventListener('scroll', measure, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', measure);
      observer?.disconnect();
    };
  }, [block, count, rowHeight]);
  return rowWindow(count, view.top, view.height, 10, rowHeight);
}
