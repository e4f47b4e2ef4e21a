import { saveAllDirty } from '../documents/saving';
import { flushPendingText, useTabStore } from '../documents/tabStore';
import { useUiStore } from './uiStore';
import { finishQuit } from './windowOps';

/**
 * Answers the native quit request (`tray:request-quit`): with unsaved documents the user chooses to
 * save them all (a cancelled picker or a failed write keeps the program running), to discard them,
 * or to stay. Without any, the hand-shake ends at once.
 *
 * Marked place (documents issue, crash recovery): `flushSnapshot` with the shutting-down flag, right
 * before `finishQuit`.
 */
export async function runQuitFlow(): Promise<void> {
  flushPendingText();
  const dirtyNames = useTabStore
    .getState()
    .tabs.filter((tab) => tab.dirty)
    .map((tab) => tab.name);
  if (dirtyNames.length > 0) {
    const choice = await useUiStore.getState().requestQuitConfirm(dirtyNames);
    if (choice === 'cancel') return;
    if (choice === 'save' && !(await saveAllDirty())) return;
  }
  await finishQuit();
}
