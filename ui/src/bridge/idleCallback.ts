// The engine has no requestIdleCallback. Without it the editor library parses the rest of a large
// document in slices of up to 100 ms, and a key typed meanwhile waits for the slice to end; given one,
// the library asks how long it may work and keeps each slice short. The library looks for it once,
// when it loads, so this module is loaded before it.

/** How long one idle slice may take, so that a key stroke waits at most about this long for it. */
export const IDLE_SLICE_MS = 8;

interface IdleDeadlineLike {
  readonly didTimeout: boolean;
  timeRemaining(): number;
}

if (typeof window !== 'undefined' && typeof window.requestIdleCallback !== 'function') {
  window.requestIdleCallback = ((callback: (deadline: IdleDeadlineLike) => void) =>
    window.setTimeout(() => {
      const end = performance.now() + IDLE_SLICE_MS;
      callback({ didTimeout: false, timeRemaining: () => Math.max(0, end - performance.now()) });
    }, 1)) as typeof window.requestIdleCallback;
  window.cancelIdleCallback = (id: number) => window.clearTimeout(id);
}
