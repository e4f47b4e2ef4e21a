import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { release } from './fakeCommands';
import {
  checkUpdateWithFallback,
  getAppVersion,
  getSkippedVersion,
  shouldPromptUpdate,
  SKIPPED_VERSION_KEY,
  skipVersion,
} from './updateService';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

const fails = (text: string) => () => {
  throw text;
};

describe('checkUpdateWithFallback', () => {
  it.each([
    ['the service answers', { check_app_update: () => release(), app_version: () => '0.1.7' }, release()],
    [
      'the check fails: the own version and nothing else',
      { check_app_update: fails('网络请求失败：error sending request'), app_version: () => '0.1.7' },
      { ...release(), latest_version: '', download_url: '', installer_url: '', notes: '', has_update: false },
    ],
    [
      'both fail: version 0.0.0',
      { check_app_update: fails('服务端返回 404'), app_version: fails('nope') },
      {
        current: '0.0.0',
        latest_version: '',
        download_url: '',
        installer_url: '',
        notes: '',
        mandatory: false,
        has_update: false,
      },
    ],
  ])('%s', async (_case, answers, expected) => {
    stubCommands(answers);
    expect(await checkUpdateWithFallback()).toEqual(expected);
  });

  it('getAppVersion answers the native version', async () => {
    stubCommands({ app_version: () => '0.1.7' });
    expect(await getAppVersion()).toBe('0.1.7');
  });
});

describe('the skipped version', () => {
  it('is remembered as a plain string and decides whether to prompt', () => {
    expect(getSkippedVersion()).toBe('');
    expect(shouldPromptUpdate(release())).toBe(true);
    skipVersion('0.2.0');
    expect(localStorage.getItem(SKIPPED_VERSION_KEY)).toBe('0.2.0');
    expect(shouldPromptUpdate(release())).toBe(false);
    expect(shouldPromptUpdate(release({ latest_version: '0.2.1' }))).toBe(true);
    expect(shouldPromptUpdate(release({ latest_version: '0.2.1', has_update: false }))).toBe(false);
  });

  it('counts as none, and skipping does nothing, when storage refuses', () => {
    localStorage.setItem(SKIPPED_VERSION_KEY, '0.2.0');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const set = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(getSkippedVersion()).toBe('');
    expect(shouldPromptUpdate(release())).toBe(true);
    expect(() => skipVersion('0.3.0')).not.toThrow();
    expect(set).toHaveBeenCalledWith(SKIPPED_VERSION_KEY, '0.3.0');
  });
});
