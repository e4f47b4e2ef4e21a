// The root view shows one external change at a time; changes that arrive meanwhile wait here, one per
// file (a later change of the same file replaces the earlier), and come up when the shown one is
// answered. A waiting change whose file no tab holds any more is dropped.
import { useUiStore, type ExternalChange } from '../state/uiStore';
import { useTabStore } from './tabStore';

let waiting: ExternalChange[] = [];

/** Shows `change`, or queues it behind the one shown. */
export function offerExternalChange(change: ExternalChange): void {
  const ui = useUiStore.getState();
  const shown = ui.externalChange;
  if (!shown || shown.path === change.path) {
    ui.setExternalChange(change);
    return;
  }
  waiting = [...waiting.filter((w) => w.path !== change.path), change];
}

/** Closes the shown change and shows the next waiting one whose file is still open. */
export function closeExternalChange(): void {
  const { findByPath } = useTabStore.getState();
  let next: ExternalChange | undefined;
  while ((next = waiting.shift()) && !findByPath(next.path));
  useUiStore.getState().setExternalChange(next ?? null);
}
