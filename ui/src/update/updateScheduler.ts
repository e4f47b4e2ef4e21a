// The background release checks: once shortly after start-up, then every three hours and when the
// window regains focus after a while, with two retries after a failure. An update found is shown
// in the status bar at once and prompted when no dialog is in the way.
import { useEffect } from 'react';
import type { UpdateInfo } from '../bridge';
import { useUiStore } from '../state/uiStore';
import { isDialogShown } from './dialogShown';
import { checkAppUpdate, shouldPromptUpdate } from './updateService';

export const FIRST_CHECK_MS = 6_000;
export const CHECK_INTERVAL_MS = 10_800_000;
/** A focus of the window checks again only when the last check started at least this long ago. */
export const FOCUS_CHECK_AGE_MS = 1_200_000;
/** The waits before the retries of a failed check; the index starts again after a success. */
export const RETRY_DELAYS_MS = [60_000, 600_000] as const;
/** How long a prompt waits while a dialog is open, before it looks again. */
export const PROMPT_POSTPONE_MS = 45_000;

export interface SchedulerDeps {
  check: () => Promise<UpdateInfo | null>;
  dialogShown: () => boolean;
  now: () => number;
}

const defaultDeps: SchedulerDeps = { check: checkAppUpdate, dialogShown: isDialogShown, now: Date.now };

/** Starts the checks; the answer stops them, and a check still running then changes nothing. */
export function startUpdateScheduler(deps: SchedulerDeps = defaultDeps): () => void {
  let stopped = false;
  const pending = new Set<ReturnType<typeof setTimeout>>();
  let lastCheckStart = 0;
  let retryIndex = 0;
  let lastPrompted = '';

  const after = (ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      pending.delete(timer);
      run();
    }, ms);
    pending.add(timer);
  };

  const runCheck = async (atStartup: boolean): Promise<void> => {
    if (stopped) return;
    lastCheckStart = deps.now();
    const info = await deps.check();
    if (stopped) return;
    if (!info) {
      const delay = RETRY_DELAYS_MS[retryIndex];
      if (delay !== undefined) {
        retryIndex += 1;
        after(delay, () => void runCheck(atStartup));
      }
      return;
    }
    retryIndex = 0;
    const ui = useUiStore.getState();
    if (!info.has_update) {
      ui.setAvailableUpdate(null);
      return;
    }
    ui.setAvailableUpdate(info);
    if (!shouldPromptUpdate(info) || (!atStartup && info.latest_version === lastPrompted)) return;
    if (deps.dialogShown()) {
      after(PROMPT_POSTPONE_MS, () => void runCheck(atStartup));
      return;
    }
    lastPrompted = info.latest_version;
    ui.setUpdateInfo(info);
  };

  after(FIRST_CHECK_MS, () => void runCheck(true));
  const interval = setInterval(() => void runCheck(false), CHECK_INTERVAL_MS);
  // Until the start-up check has begun there is nothing to catch up on: a focus then (the window
  // takes it when it first shows) would only run a second check beside it and prompt twice.
  const onFocus = () => {
    if (lastCheckStart !== 0 && deps.now() - lastCheckStart >= FOCUS_CHECK_AGE_MS) void runCheck(false);
  };
  window.addEventListener('focus', onFocus);

  return () => {
    stopped = true;
    pending.forEach(clearTimeout);
    pending.clear();
    clearInterval(interval);
    window.removeEventListener('focus', onFocus);
  };
}

/** Runs the scheduler for the life of the calling view. */
export function useUpdateScheduler(): void {
  useEffect(() => startUpdateScheduler(), []);
}
