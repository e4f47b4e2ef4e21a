import { useEffect, type RefObject } from 'react';

/** While `active`, a mouse press anywhere outside `box` calls `onOutside` (seen before the target). */
export function useOutsidePress(box: RefObject<HTMLElement | null>, active: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onMouseDown = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) onOutside();
    };
    window.addEventListener('mousedown', onMouseDown, true);
    return () => window.removeEventListener('mousedown', onMouseDown, true);
  }, [box, active, onOutside]);
}
