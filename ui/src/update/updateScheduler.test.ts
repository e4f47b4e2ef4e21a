import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../bridge';
import { useUiStore } from '../state/uiStore';
import { release } from './fakeCommands';
import { CHECK_INTERVAL_MS, PROMPT_POSTPONE_MS, startUpdateScheduler } from './updateScheduler';
import { skipVersion } from './updateService';

const MINUTE = 60_000;

/** The service as the scheduler sees it: each check takes the next answer, the last one repeating. */
function service(...answers: (UpdateInfo | null)[]) {
  const starts: number[] = [];
  const check = vi.fn(async () => {
    starts.push(Date.now());
    return answers.length > 1 ? answers.shift()! : answers[0]!;
  });
  return { check, starts };
}

let dialogOpen = false;
let stop: () => void = () => {};

function run(check: () => Promise<UpdateInfo | null>) {
  stop = startUpdateScheduler({ check, dialogShown: () => dialogOpen, now: Date.now });
}

const ui = () => useUiStore.getState();
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);
const focusWindow = async () => {
  window.dispatchEvent(new Event('focus'));
  await advance(0);
};

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  localStorage.clear();
  dialogOpen = false;
  useUiStore.setState({ updateInfo: null, availableUpdate: null });
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('with the service unreachable', () => {
  it('checks 6 s after start, retries after 1 and 10 minutes, then only at the interval', async () => {
    const { check, starts } = service(null);
    run(check);
    await advance(CHECK_INTERVAL_MS - 1);
    expect(starts).toEqual([6_000, 66_000, 666_000]);
    await advance(1);
    expect(starts.at(-1)).toBe(CHECK_INTERVAL_MS);
    await advance(20 * MINUTE);
    expect(starts).toHaveLength(4);
    expect(ui().availableUpdate).toBeNull();
  });

  it('counts each retry from the end of the failed check', async () => {
    const check = vi.fn(() => new Promise<null>((resolve) => setTimeout(() => resolve(null), 5_000)));
    run(check);
    await advance(6_000 + 5_000 + MINUTE - 1);
    expect(check).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('retries again after a success in between', async () => {
    const { check, starts } = service(null, release({ has_update: false }), null);
    run(check);
    await advance(66_000);
    expect(starts).toEqual([6_000, 66_000]);
    await advance(CHECK_INTERVAL_MS);
    expect(starts).toEqual([6_000, 66_000, CHECK_INTERVAL_MS, CHECK_INTERVAL_MS + MINUTE]);
  });
});

it('a focus before the start-up check does not check beside it', async () => {
  vi.setSystemTime(1_700_000_000_000);
  const { check, starts } = service(release());
  run(check);
  await focusWindow();
  await advance(1_000);
  await focusWindow();
  expect(check).not.toHaveBeenCalled();
  await advance(5_000);
  expect(starts).toEqual([1_700_000_006_000]);
  expect(ui().updateInfo?.latest_version).toBe('0.2.0');
});

it('a focus checks again only when the last check is at least 20 minutes old', async () => {
  const { check, starts } = service(release({ has_update: false }));
  run(check);
  await advance(6_000);
  await advance(10 * MINUTE);
  await focusWindow();
  expect(starts).toEqual([6_000]);
  await advance(15 * MINUTE);
  await focusWindow();
  expect(starts).toEqual([6_000, 6_000 + 25 * MINUTE]);
});

describe('an update found', () => {
  it('shows the badge and prompts; a regular check does not prompt the same version again', async () => {
    const found = release();
    const { check } = service(found);
    run(check);
    await advance(6_000);
    expect(ui().availableUpdate).toEqual(found);
    expect(ui().updateInfo).toEqual(found);

    ui().setUpdateInfo(null);
    await advance(CHECK_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(2);
    expect(ui().updateInfo).toBeNull();
    expect(ui().availableUpdate).toEqual(found);
  });

  it('a regular check prompts a newer version, and a later answer without update removes the badge', async () => {
    const { check } = service(release(), release({ latest_version: '0.2.1' }), release({ has_update: false }));
    run(check);
    await advance(6_000);
    ui().setUpdateInfo(null);
    await advance(CHECK_INTERVAL_MS);
    expect(ui().updateInfo?.latest_version).toBe('0.2.1');
    ui().setUpdateInfo(null);
    await advance(CHECK_INTERVAL_MS);
    expect(ui().availableUpdate).toBeNull();
    expect(ui().updateInfo).toBeNull();
  });

  it('a failed check leaves the badge as it was', async () => {
    const { check } = service(release(), null);
    run(check);
    await advance(6_000);
    await advance(CHECK_INTERVAL_MS);
    expect(check).toHaveBeenCalledTimes(2);
    expect(ui().availableUpdate?.latest_version).toBe('0.2.0');
  });

  it('is not prompted when skipped, though the badge shows it; a newer one is', async () => {
    skipVersion('0.2.0');
    const { check } = service(release(), release({ latest_version: '0.2.1' }));
    run(check);
    await advance(6_000);
    expect(ui().availableUpdate?.latest_version).toBe('0.2.0');
    expect(ui().updateInfo).toBeNull();
    await advance(CHECK_INTERVAL_MS);
    expect(ui().updateInfo?.latest_version).toBe('0.2.1');
  });

  it('waits 45 s while a dialog is open, and again while it still is; the badge shows at once', async () => {
    dialogOpen = true;
    const { check, starts } = service(release());
    run(check);
    await advance(6_000);
    expect(ui().availableUpdate?.latest_version).toBe('0.2.0');
    expect(ui().updateInfo).toBeNull();
    await advance(PROMPT_POSTPONE_MS);
    expect(ui().updateInfo).toBeNull();
    dialogOpen = false;
    await advance(PROMPT_POSTPONE_MS - 1);
    expect(ui().updateInfo).toBeNull();
    await advance(1);
    expect(ui().updateInfo?.latest_version).toBe('0.2.0');
    // Each postponed prompt asks the service again, so it never shows an outdated answer.
    expect(starts).toEqual([6_000, 6_000 + PROMPT_POSTPONE_MS, 6_000 + 2 * PROMPT_POSTPONE_MS]);
  });
});

it('after stopping, no timer runs and a check still running changes nothing', async () => {
  let finish: (info: UpdateInfo) => void = () => {};
  const check = vi.fn(() => new Promise<UpdateInfo>((resolve) => (finish = resolve)));
  run(check);
  await advance(6_000);
  stop();
  finish(release());
  await advance(CHECK_INTERVAL_MS * 2);
  await focusWindow();
  expect(check).toHaveBeenCalledTimes(1);
  expect(ui().availableUpdate).toBeNull();
  expect(vi.getTimerCount()).toBe(0);
});
