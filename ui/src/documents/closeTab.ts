import { useUiStore } from '../state/uiStore';
import { saveTabAsked } from './saving';
import { flushPendingText, useTabStore } from './tabStore';

/**
 * Closes a tab as the user asked: a tab holding unsaved text first asks whether to save it, discard
 * it, or keep the tab open. True when the tab was closed.
 */
export async function closeTabAsking(id: string): Promise<boolean> {
  flushPendingText();
  const tab = useTabStore.getState().tabs.find((t) => t.id === id);
  if (!tab) return false;
  if (tab.dirty) {
    const choice = await useUiStore.getState().requestCloseTab(tab.name);
    if (choice === 'cancel') return false;
    if (choice === 'save' && !(await saveTabAsked(id))) return false;
  }
  useTabStore.getState().closeTab(id);
  return true;
}
