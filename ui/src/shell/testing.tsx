// Mounting views in the unit tests: a real React root on a detached container, updates wrapped in
// act() so effects have run before the test looks.
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const mounted: (() => void)[] = [];
afterEach(() => mounted.splice(0).forEach((unmount) => unmount()));

/** Renders `element` into a fresh container in the document; unmounted after the test. */
export function render(element: ReactNode) {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  act(() => root.render(element));
  let live = true;
  const unmount = () => {
    if (!live) return;
    live = false;
    act(() => root.unmount());
    container.remove();
  };
  mounted.push(unmount);
  return {
    container,
    rerender: (next: ReactNode) => act(() => root.render(next)),
    unmount,
  };
}

/** Dispatches a DOM event inside act(). */
export function fire(target: EventTarget, event: Event) {
  act(() => {
    target.dispatchEvent(event);
  });
}

export const mouseDown = () => new MouseEvent('mousedown', { bubbles: true, cancelable: true });
export const key = (name: string) => new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
