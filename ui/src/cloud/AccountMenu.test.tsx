import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CachedProfile, CloudQuota } from '../bridge';
import { stubCommands, type CommandAnswer } from '../bridge/fakeChannel';
import { registerCommands } from '../commands';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { AccountMenu, displayName } from './AccountMenu';
import { useCloudStore } from './cloudStore';

const PROFILE: CachedProfile = { sub: 'u-1', name: '林晓', email: 'lin@example.com', picture: null };
const initialCloud = useCloudStore.getState();
const initialUi = useUiStore.getState();
registerCommands();

beforeEach(() => {
  setLocale(SOURCE_LOCALE);
  useCloudStore.setState(initialCloud, true);
  useUiStore.setState(initialUi, true);
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function mount(answers: Record<string, CommandAnswer> = {}) {
  const calls = stubCommands(answers);
  const { container } = render(<AccountMenu />);
  const $ = (selector: string) => container.querySelector<HTMLElement>(selector);
  const entry = (label: string) => [...container.querySelectorAll<HTMLElement>('.account-entry')].find((e) => e.textContent === label)!;
  const named = (name: string) => calls.filter((call) => call.name === name);
  return { calls, named, container, $, entry, toggle: () => act(() => $('.account-btn')!.click()) };
}

const quota = (used: number, limit: number, free = limit - used): CloudQuota => ({
  used_bytes: used,
  limit_bytes: limit,
  free_bytes: free,
});

describe('displayName', () => {
  it.each([
    [{ name: '林晓', email: 'lin@example.com' }, '林晓'],
    [{ name: null, email: 'x@example.com' }, 'x'],
    [{ name: '', email: 'a.b@c@d' }, 'a.b'],
    [{ name: null, email: null }, '已登录用户'],
  ])('%j gives %s', (fields, name) => expect(displayName({ sub: '', picture: null, ...fields })).toBe(name));
});

describe('AccountMenu', () => {
  it('signed out is a sign-in button that opens the dialog, and follows the profile as it is set and cleared', async () => {
    const m = mount();
    expect(m.$('.account-btn')?.className).toBe('account-btn ghost');
    expect(m.$('.account-btn')?.textContent).toBe('登录');
    act(() => m.$('.account-btn')!.click());
    await settle();
    expect(useUiStore.getState().loginOpen).toBe(true);

    act(() => useCloudStore.getState().setProfile({ ...PROFILE, name: null, email: 'x@example.com' }));
    expect(m.$('.account-btn')?.className).toBe('account-btn');
    expect(m.$('.account-avatar')?.textContent).toBe('X');
    expect(m.$('.account-btn')?.title).toBe('x@example.com');
    act(() => useCloudStore.getState().setProfile(null));
    expect(m.$('.account-btn')?.textContent).toBe('登录');
  });

  it('the menu shows who is signed in and the storage use, asked anew at each opening', async () => {
    useCloudStore.setState({ profile: PROFILE });
    const answers = [quota(300, 1000), quota(2, 3)];
    const m = mount({ cloud_quota: () => answers.shift() });
    expect(m.$('.account-dropdown')).toBeNull();
    m.toggle();
    expect(m.$('.account-name')?.textContent).toBe('林晓');
    expect(m.$('.account-sub')?.textContent).toBe('lin@example.com');
    expect(m.$('.account-avatar.lg')?.textContent).toBe('林');
    expect(m.$('.account-quota')).toBeNull();
    await settle();
    expect(m.$('.account-quota-text')?.textContent).toBe('云空间：300 B / 1000 B');
    expect(m.$('.account-quota')?.title).toBe('已用 300 B / 总量 1000 B');
    expect(m.$('.account-quota-fill')?.style.width).toBe('30%');
    m.toggle();
    expect(m.$('.account-dropdown')).toBeNull();
    m.toggle();
    expect(m.$('.account-quota-fill')?.style.width).toBe('30%');
    await settle();
    expect(m.$('.account-quota-fill')?.style.width).toBe('67%');
    expect(m.named('cloud_quota')).toHaveLength(2);
  });

  it.each([
    ['used above the limit caps the fill', quota(5000, 1000, 1), '云空间：4.9 KB / 1000 B', '100%', false],
    ['no free space is full, whatever is used', quota(10, 1000, 0), '云空间已满', '1%', true],
  ])('%s', async (_what, answer, text, width, full) => {
    useCloudStore.setState({ profile: PROFILE });
    const m = mount({ cloud_quota: () => answer });
    m.toggle();
    await settle();
    expect(m.$(full ? '.account-quota-full' : '.account-quota-text')?.textContent).toBe(text);
    expect(m.$('.account-quota')?.classList.contains('full')).toBe(full);
    expect(m.$('.account-quota-fill')?.style.width).toBe(width);
  });

  it.each([
    ['a zero limit', () => quota(0, 0)],
    [
      'a failed request',
      () => {
        throw '尚未登录';
      },
    ],
  ])('%s hides the quota block', async (_what, answer) => {
    useCloudStore.setState({ profile: { ...PROFILE, email: null } });
    const m = mount({ cloud_quota: answer });
    m.toggle();
    await settle();
    expect(m.$('.account-quota')).toBeNull();
    expect(m.$('.account-sub')?.textContent).toBe('未绑定邮箱');
  });

  it('a press outside closes the menu, one inside does not', async () => {
    useCloudStore.setState({ profile: PROFILE });
    const m = mount({ cloud_quota: () => quota(1, 2) });
    m.toggle();
    await settle();
    act(() => m.$('.account-head')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(m.$('.account-dropdown')).not.toBeNull();
    act(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(m.$('.account-dropdown')).toBeNull();
  });

  it.each([
    ['an address opens it in the browser', () => 'https://sso.example/handoff?t=1', ['https://sso.example/handoff?t=1'], false],
    ['null opens the sign-in dialog although signed in', () => null, [], true],
  ])('the account-centre entry: %s', async (_what, answer, opened, dialog) => {
    useCloudStore.setState({ profile: PROFILE });
    const m = mount({ cloud_quota: () => quota(1, 2), cloud_sso_open_account_center: answer, 'opener|open_url': () => null });
    m.toggle();
    act(() => m.entry('账号中心 · 绑定邮箱').click());
    expect(m.$('.account-dropdown')).toBeNull();
    await settle();
    expect(m.named('opener|open_url').map((c) => c.args.url)).toEqual(opened);
    expect(useUiStore.getState().loginOpen).toBe(dialog);
  });

  it('an account-centre failure is only logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    useCloudStore.setState({ profile: PROFILE });
    const m = mount({
      cloud_sso_open_account_center: () => {
        throw '服务端返回 500';
      },
    });
    m.toggle();
    act(() => m.entry('账号中心 · 绑定邮箱').click());
    await settle();
    expect(warn).toHaveBeenCalledWith('[cloud] 打开账号中心失败', new Error('服务端返回 500'));
    expect(useUiStore.getState().loginOpen).toBe(false);
    expect(useCloudStore.getState().error).toBeNull();
  });

  it('signing out closes the menu and signs out through the store', async () => {
    useCloudStore.setState({ profile: PROFILE });
    const m = mount({ cloud_quota: () => quota(1, 2), cloud_logout: () => null });
    m.toggle();
    act(() => m.entry('退出登录').click());
    await settle();
    expect(m.named('cloud_logout')).toHaveLength(1);
    expect(useCloudStore.getState().profile).toBeNull();
    expect(m.$('.account-btn')?.textContent).toBe('登录');
  });
});
