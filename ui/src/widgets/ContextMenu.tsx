import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from 'react';
import './ContextMenu.css';

/** One entry of a context menu; a separator ignores every other field. */
export interface ContextMenuItem {
  label: string;
  /** Secondary text shown right-aligned and muted, such as a key or a state. */
  hint?: string;
  onClick?: () => void;
  danger?: boolean;
  disabled?: boolean;
  separator?: boolean;
}

export interface ContextMenuProps {
  /** Viewport position of the requesting mouse event, in px. */
  x: number;
  y: number;
  items: ContextMenuItem[];
  /** The menu must go away: its owner unmounts it. */
  onClose: () => void;
}

const MENU_WIDTH = 200;
const EDGE_MARGIN = 8;

/**
 * Where a menu of `height` px opened at (x, y) goes so that it keeps the margin to every edge of the
 * viewport: it moves rather than shrinks, and a menu taller than the viewport is pinned to the top.
 */
export function placeMenu(x: number, y: number, height: number, viewportWidth: number, viewportHeight: number) {
  return {
    left: Math.max(EDGE_MARGIN, Math.min(x, viewportWidth - MENU_WIDTH - EDGE_MARGIN)),
    top: Math.max(EDGE_MARGIN, Math.min(y, viewportHeight - height - EDGE_MARGIN)),
  };
}

/** The shared context menu, fixed above the dialogs; closes on Escape or a press outside it. */
export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  // The listeners live for the whole menu and call the owner's latest callback.
  const close = useEffectEvent(() => onClose());

  // Measured before the browser paints, so the menu never shows at a place it then leaves.
  useLayoutEffect(() => {
    const height = menu.current?.offsetHeight ?? 0;
    setPosition(placeMenu(x, y, height, window.innerWidth, window.innerHeight));
  }, [x, y, items.length]);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) close();
    };
    // Escape belongs to the menu alone: the editor or dialog underneath must not see it.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      close();
    };
    window.addEventListener('mousedown', onMouseDown, true);
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      window.removeEventListener('mousedown', onMouseDown, true);
      window.removeEventListener('keydown', onKeyDown, true);
    };
  }, []);

  const choose = (item: ContextMenuItem) => {
    item.onClick?.();
    onClose();
  };

  return (
    <div
      ref={menu}
      className="context-menu"
      role="menu"
      style={{ left: position.left, top: position.top }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {items.map((item, index) =>
        item.separator ? (
          <div key={index} className="context-menu-separator" role="separator" />
        ) : (
          <button
            key={index}
            type="button"
            role="menuitem"
            className={item.danger ? 'context-menu-item danger' : 'context-menu-item'}
            disabled={item.disabled}
            onClick={() => choose(item)}
          >
            <span className="context-menu-label">{item.label}</span>
            {item.hint && <span className="context-menu-hint">{item.hint}</span>}
          </button>
        ),
      )}
    </div>
  );
}
