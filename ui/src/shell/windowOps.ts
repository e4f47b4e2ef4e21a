// The interface's own calls of the quit hand-shake; failures are console warnings, never thrown.
import { finishQuit as finishQuitCommand } from '../bridge';

/** Ends the process once quitting is settled (the answer may never arrive). */
export async function finishQuit(): Promise<void> {
  try {
    await finishQuitCommand();
  } catch (error) {
    console.warn('[windowOps] 未启用托盘退出', error);
  }
}
