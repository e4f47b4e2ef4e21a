// Closing tabs in groups from the tab bar's menu and the commands. Each tab closes the asking way:
// one holding unsaved text asks first, and a cancel there stops the group, leaving the rest open.
import { closeTabAsking, flushPendingText, useTabStore } from '../documents';

async function closeEach(ids: string[]): Promise<boolean> {
  for (const id of ids) {
    if (!(await closeTabAsking(id))) return false;
  }
  return true;
}

/** Closes every tab but `keepId`, which becomes the active tab. */
export async function closeOtherTabs(keepId: string): Promise<boolean> {
  flushPendingText();
  const { tabs } = useTabStore.getState();
  if (!tabs.some((tab) => tab.id === keepId)) return false;
  useTabStore.getState().setActive(keepId);
  return closeEach(tabs.filter((tab) => tab.id !== keepId).map((tab) => tab.id));
}

/** Closes every tab; afterwards none is active. */
export async function closeAllTabs(): Promise<boolean> {
  flushPendingText();
  return closeEach(useTabStore.getState().tabs.map((tab) => tab.id));
}
