// Position and dragging of the floating outline panel.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from 'react';

export interface PanelPosition {
  x: number;
  y: number;
}

/** Distance the panel keeps from the edges of its parent. */
export const PANEL_MARGIN = 8;
/** Pointer travel before a press becomes a drag. */
export const DRAG_THRESHOLD = 3;

/** `x`, `y` held inside the panel's offset parent (the window when it has none), `PANEL_MARGIN` from its edges. */
export function clampPanelPosition(panel: HTMLElement, x: number, y: number): PanelPosition {
  const parent = panel.offsetParent as HTMLElement | null;
  const width = parent ? parent.clientWidth : window.innerWidth;
  const height = parent ? parent.clientHeight : window.innerHeight;
  const clamp = (value: number, room: number) => Math.max(PANEL_MARGIN, Math.min(value, room - PANEL_MARGIN));
  return { x: clamp(x, width - panel.offsetWidth), y: clamp(y, height - panel.offsetHeight) };
}

export interface FloatingPanelOptions {
  enabled: boolean;
  pos: PanelPosition | null;
  onCommit: (pos: PanelPosition | null) => void;
}

export function useFloatingPanel({ enabled, pos, onCommit }: FloatingPanelOptions) {
  const ref = useRef<HTMLElement | null>(null);
  const [current, setCurrent] = useState<PanelPosition | null>(pos);
  const [dragging, setDragging] = useState(false);
  const commit = useRef(onCommit);
  commit.current = onCommit;

  useEffect(() => setCurrent(pos), [pos]);

  // A smaller window pushes the panel back inside, and the new place is kept.
  useEffect(() => {
    const panel = ref.current;
    const parent = panel?.offsetParent;
    if (!enabled || !panel || !parent || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      setCurrent((shown) => {
        if (!shown) return shown;
        const clamped = clampPanelPosition(panel, shown.x, shown.y);
        if (clamped.x === shown.x && clamped.y === shown.y) return shown;
        commit.current(clamped);
        return clamped;
      });
    });
    observer.observe(parent);
    return () => observer.disconnect();
  }, [enabled]);

  const onPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const panel = ref.current;
      if (!enabled || !panel || event.button !== 0) return;
      if ((event.target as Element).closest('button')) return;
      const startX = event.clientX;
      const startY = event.clientY;
      const origin = { x: panel.offsetLeft, y: panel.offsetTop };
      let moved = false;
      let last: PanelPosition | null = null;
      setDragging(true);
      event.preventDefault();
      const onMove = (move: PointerEvent) => {
        const dx = move.clientX - startX;
        const dy = move.clientY - startY;
        if (!moved && Math.abs(dx) + Math.abs(dy) < DRAG_THRESHOLD) return;
        moved = true;
        last = clampPanelPosition(panel, origin.x + dx, origin.y + dy);
        setCurrent(last);
      };
      const onEnd = () => {
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onEnd);
        window.removeEventListener('pointercancel', onEnd);
        setDragging(false);
        if (moved && last) commit.current(last);
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onEnd);
      window.addEventListener('pointercancel', onEnd);
    },
    [enabled],
  );

  const reset = useCallback(() => {
    setCurrent(null);
    commit.current(null);
  }, []);

  const style: CSSProperties | undefined = current ? { left: current.x, top: current.y, right: 'auto' } : undefined;
  return { ref, onPointerDown, dragging, current, style, reset };
}
