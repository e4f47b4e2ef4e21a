import { finishQuit } from './windowOps';

/**
 * Answers the native quit request (`tray:request-quit`).
 *
 * Marked place for the documents issue: collect the dirty tabs, ask `requestQuitConfirm` when there
 * are any ("cancel" stops, "save" runs `saveAllDirty` and stops when it answers false), then
 * `flushSnapshot` with the shutting-down flag. With no documents there is nothing unsaved, so the
 * flow goes straight to the end of the hand-shake.
 */
export async function runQuitFlow(): Promise<void> {
  await finishQuit();
}
