import { saveAllDirty } from '../documents/saving';
import { flushSnapshot, markQuitSettled, type SessionState } from '../documents/session';
import { flushPendingText } from '../documents/tabStore';
import { useUiStore } from '../state/uiStore';
import { finishQuit } from '../commands/windowOps';

/**
 * Answers the native quit request (`tray:request-quit`): with unsaved documents the user chooses to
 * save them all (a cancelled picker or a failed write keeps the program running), to discard them,
 * or to stay. Without any, the hand-shake ends at once. The last snapshot records a clean end, so the
 * next start offers no recovery. `latest` reads the open documents and the workspace as they are now.
 */
export async function runQuitFlow(latest: () => SessionState): Promise<void> {
  flushPendingText();
  const { tabs, activeId, rootPath } = latest();
  const dirtyNames = tabs.filter((tab) => tab.dirty).map((tab) => tab.name);
  if (dirtyNames.length > 0) {
    const choice = await useUiStore.getState().requestQuitConfirm(dirtyNames);
    if (choice === 'cancel') return;
    if (choice === 'save' && !(await saveAllDirty())) return;
  }
  flushSnapshot(tabs, activeId, rootPath, true);
  markQuitSettled();
  await finishQuit();
}

