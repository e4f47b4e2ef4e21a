import { act } from 'react';
import qrcode from 'qrcode-generator';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CachedProfile } from '../bridge';
import { stubCommands, type CommandAnswer } from '../bridge/fakeChannel';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { useSettingsStore } from '../settings';
import { render } from '../shell/testing';
import { useCloudStore } from './cloudStore';
import { isEmailAddress, isPhoneNumber, LOGIN_ACCOUNT_KEY, LoginDialog, QR_POLL_LIMIT_MS } from './LoginDialog';
import { qrFrameAddress } from './LoginDialogQr';

const PROFILE: CachedProfile = { sub: 'u-1', name: '林', email: 'lin@example.com', picture: null };
const initialCloud = useCloudStore.getState();
const initialSettings = useSettingsStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  setLocale(SOURCE_LOCALE);
  localStorage.clear();
  useCloudStore.setState(initialCloud, true);
  useSettingsStore.setState(initialSettings, true);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets pending answers and timers up to `ms` from now run, with React's updates applied. */
const pass = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

const valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;

function open(answers: Record<string, CommandAnswer> = {}) {
  const calls = stubCommands(answers);
  const onClose = vi.fn();
  const { container, unmount } = render(<LoginDialog onClose={onClose} />);
  const $ = <T extends HTMLElement = HTMLElement>(selector: string) => container.querySelector<T>(selector);
  const field = (label: string) => $<HTMLInputElement>(`input[aria-label="${label}"]`)!;
  const type = (label: string, value: string) =>
    act(() => {
      valueSetter.call(field(label), value);
      field(label).dispatchEvent(new Event('input', { bubbles: true }));
    });
  const click = (selector: string) => act(() => $(selector)!.click());
  const clickText = (text: string) =>
    act(() => [...container.querySelectorAll<HTMLElement>('button')].find((b) => b.textContent === text)!.click());
  const submit = () =>
    act(() => {
      $('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
  const text = (selector: string) => $(selector)?.textContent ?? null;
  const named = (name: string) => calls.filter((call) => call.name === name);
  return { calls, named, onClose, container, $, field, type, click, clickText, submit, text, unmount };
}

describe('account checks', () => {
  it.each([
    ['13800138000', true, false],
    ['19912345678', true, false],
    ['12800138000', false, false],
    ['1380013800', false, false],
    ['a@b.c', false, true],
    ['a@b', false, false],
    ['a b@c.d', false, false],
    ['@b.c', false, false],
  ])('%s: phone %s, e-mail %s', (text, phone, email) => {
    expect([isPhoneNumber(text), isEmailAddress(text)]).toEqual([phone, email]);
  });
});

describe('password sign-in', () => {
  it('signs in with the trimmed account and the password as typed, remembers the account and closes after 400 ms', async () => {
    const d = open({ cloud_sso_login_password: () => PROFILE });
    expect(d.$('.login-card')?.getAttribute('aria-label')).toBe('登录Zuvra云账号');
    expect(d.$<HTMLButtonElement>('.login-primary')!.disabled).toBe(true);
    d.type('邮箱或手机号', '  lin@example.com ');
    d.type('密码', ' secret ');
    expect(d.$<HTMLButtonElement>('.login-primary')!.disabled).toBe(false);
    d.submit();
    expect(d.text('.login-primary')).toBe('登录中…');
    expect(d.field('邮箱或手机号').disabled).toBe(true);
    await pass();
    expect(d.named('cloud_sso_login_password').map((c) => c.args)).toEqual([
      { account: 'lin@example.com', password: ' secret ' },
    ]);
    expect(useCloudStore.getState().profile).toEqual(PROFILE);
    expect(d.text('.login-done')).toBe('登录成功');
    expect(d.$('.login-primary')).toBeNull();
    expect(d.field('密码').disabled).toBe(true);
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('lin@example.com');
    await pass(399);
    expect(d.onClose).not.toHaveBeenCalled();
    await pass(1);
    expect(d.onClose).toHaveBeenCalledTimes(1);
  });

  it("a refusal shows the service's text without the Error prefix and keeps fields and the remembered account", async () => {
    localStorage.setItem(LOGIN_ACCOUNT_KEY, 'old@example.com');
    const d = open({
      cloud_sso_login_password: () => {
        throw '网络请求失败：账号或密码错误';
      },
    });
    expect(d.field('邮箱或手机号').value).toBe('old@example.com');
    d.type('邮箱或手机号', 'new@example.com');
    d.type('密码', 'wrong');
    d.submit();
    await pass();
    expect(d.$('.login-msg')?.className).toBe('login-msg error');
    expect(d.text('.login-msg')).toBe('网络请求失败：账号或密码错误');
    expect([d.field('邮箱或手机号').value, d.field('密码').value]).toEqual(['new@example.com', 'wrong']);
    expect(d.field('密码').disabled).toBe(false);
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('old@example.com');
    expect(useCloudStore.getState().profile).toBeNull();
    await pass(1000);
    expect(d.onClose).not.toHaveBeenCalled();
  });

  it('unticking remember forgets the stored account at once, and a sign-in then stores none', async () => {
    localStorage.setItem(LOGIN_ACCOUNT_KEY, 'old@example.com');
    const d = open({ cloud_sso_login_password: () => PROFILE });
    const box = d.$<HTMLInputElement>('.login-remember input')!;
    expect(box.checked).toBe(true);
    act(() => box.click());
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBeNull();
    d.type('密码', 'pw');
    d.submit();
    await pass();
    expect(useCloudStore.getState().profile).toEqual(PROFILE);
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBeNull();
  });

  it('the eye button shows and hides the password and stays out of the tab order', () => {
    const d = open();
    const eye = d.$<HTMLButtonElement>('.login-eye')!;
    expect([d.field('密码').type, eye.tabIndex, eye.getAttribute('aria-label')]).toEqual(['password', -1, '显示密码']);
    act(() => eye.click());
    expect([d.field('密码').type, eye.getAttribute('aria-label')]).toEqual(['text', '隐藏密码']);
  });
});

describe('code sign-in', () => {
  it('sends an SMS code to a trimmed phone number, counts down from 60 s and keeps counting across tabs', async () => {
    const d = open({ cloud_sso_send_sms_code: () => ({ ok: true }) });
    d.clickText('验证码登录');
    d.type('手机号或邮箱', ' 13800138000 ');
    d.click('.login-send');
    expect(d.text('.login-send')).toBe('发送中…');
    await pass();
    expect(d.named('cloud_sso_send_sms_code').map((c) => c.args)).toEqual([{ phone: '13800138000', purpose: 'login' }]);
    expect(d.text('.login-msg.success')).toBe('验证码已发送，请查收');
    expect(d.text('.login-send')).toBe('60s');
    expect(d.$<HTMLButtonElement>('.login-send')!.disabled).toBe(true);
    await pass(1000);
    expect(d.text('.login-send')).toBe('59s');
    d.clickText('密码登录');
    await pass(57_000);
    d.clickText('验证码登录');
    expect(d.text('.login-send')).toBe('2s');
    expect(d.$('.login-msg')).toBeNull();
    await pass(1000);
    expect(d.text('.login-send')).toBe('1s');
    await pass(1000);
    expect(d.text('.login-send')).toBe('发送验证码');
    expect(d.$<HTMLButtonElement>('.login-send')!.disabled).toBe(false);
    await pass(5000);
    expect(d.text('.login-send')).toBe('发送验证码');
  });

  it.each([
    ['12800138000', null],
    ['a@b', null],
    ['a@b.c', 'cloud_sso_send_email_code'],
  ])('sending to %s', async (account, command) => {
    const d = open({ cloud_sso_send_email_code: () => ({}) });
    d.clickText('验证码登录');
    d.type('手机号或邮箱', account);
    d.click('.login-send');
    await pass();
    expect(d.calls.map((c) => c.name)).toEqual(command ? [command] : []);
    if (!command) {
      expect(d.$('.login-msg')?.className).toBe('login-msg error');
      expect(d.text('.login-msg')).toBe('请输入正确的手机号或邮箱');
    } else {
      expect(d.named(command)[0]?.args).toEqual({ email: account, purpose: 'login' });
    }
  });

  it('a refused code request shows its text and starts no countdown', async () => {
    const d = open({
      cloud_sso_send_email_code: () => {
        throw '网络请求失败：服务端返回 429';
      },
    });
    d.clickText('验证码登录');
    d.type('手机号或邮箱', 'lin@example.com');
    d.click('.login-send');
    await pass();
    expect(d.text('.login-msg.error')).toBe('网络请求失败：服务端返回 429');
    expect(d.text('.login-send')).toBe('发送验证码');
    expect(d.$<HTMLButtonElement>('.login-send')!.disabled).toBe(false);
  });

  it.each([
    ['lin@example.com', 'cloud_sso_login_email_code', { email: 'lin@example.com', code: '123456' }],
    ['13800138000', 'cloud_sso_login_sms', { phone: '13800138000', code: '123456' }],
  ])('signs in %s with the trimmed code through %s', async (account, command, args) => {
    const d = open({ [command]: () => PROFILE });
    d.clickText('验证码登录');
    expect(d.field('6 位验证码').maxLength).toBe(6);
    d.type('手机号或邮箱', account);
    d.type('6 位验证码', ' 123456');
    d.submit();
    await pass();
    expect(d.named(command).map((c) => c.args)).toEqual([args]);
    expect(useCloudStore.getState().profile).toEqual(PROFILE);
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe(account);
    expect(d.text('.login-done')).toBe('登录成功');
  });

  it('submitting with an account that is neither names the problem and sends nothing', async () => {
    const d = open();
    d.clickText('验证码登录');
    d.type('手机号或邮箱', 'someone');
    d.type('6 位验证码', '123456');
    d.submit();
    await pass();
    expect(d.calls).toEqual([]);
    expect(d.text('.login-msg.error')).toBe('请输入正确的手机号或邮箱');
  });
});

/** A canvas context that records what is drawn. */
function stubCanvas() {
  const drawn: { fills: [string, number, number, number, number][]; transform: number[] } = { fills: [], transform: [] };
  const context = {
    fillStyle: '',
    imageSmoothingEnabled: true,
    setTransform: (...values: number[]) => (drawn.transform = values),
    fillRect(x: number, y: number, w: number, h: number) {
      drawn.fills.push([this.fillStyle, x, y, w, h]);
    },
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => context as never);
  return { drawn, context };
}

describe('WeChat sign-in', () => {
  const QR = { state: 'st-1', qr_content: 'https://sso.example/wx?state=st-1' };

  it('draws the QR content on a canvas: (modules + 8) × 6 px, white, with each dark module black', async () => {
    const { drawn, context } = stubCanvas();
    const d = open({ cloud_sso_wechat_qr: () => QR, cloud_sso_wechat_status: () => ({ status: 'pending' }) });
    d.click('.login-oauth-btn.wechat');
    expect(d.text('.login-hint')).toBe('正在获取二维码…');
    await pass();
    const canvas = d.$<HTMLCanvasElement>('.login-qrcode-canvas')!;
    const code = qrcode(0, 'M');
    code.addData(QR.qr_content, 'Byte');
    code.make();
    const count = code.getModuleCount();
    const side = (count + 8) * 6;
    expect([canvas.width, canvas.style.width]).toEqual([side, `${side}px`]);
    expect(context.imageSmoothingEnabled).toBe(false);
    expect(drawn.fills[0]).toEqual(['#ffffff', 0, 0, side, side]);
    let dark = 0;
    for (let r = 0; r < count; r++) for (let c = 0; c < count; c++) if (code.isDark(r, c)) dark++;
    expect(drawn.fills.length - 1).toBe(dark);
    expect(drawn.fills[1]?.[0]).toBe('#000000');
    expect(d.$('iframe')).toBeNull();
    expect(d.text('.login-wechat .login-hint')).toBe('请用微信扫码确认登录');
  });

  it('without QR content frames the page with self_redirect, sandboxed, and reloads it for a new attempt', async () => {
    let n = 0;
    const d = open({
      cloud_sso_wechat_qr: () => ({ state: `st-${++n}`, qr_content: '', qrcode_url: `https://sso.example/qr?n=${n}&self_redirect=false` }),
      cloud_sso_wechat_status: () => ({ status: 'pending' }),
    });
    d.click('.login-oauth-btn.wechat');
    await pass();
    const frame = d.$<HTMLIFrameElement>('iframe.login-qrcode-frame')!;
    expect(frame.getAttribute('src')).toBe('https://sso.example/qr?n=1&self_redirect=true');
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-forms');
    expect([frame.width, frame.height, frame.title]).toEqual(['300', '400', '微信扫码登录']);
    d.clickText('刷新二维码');
    await pass();
    const next = d.$<HTMLIFrameElement>('iframe.login-qrcode-frame')!;
    expect(next).not.toBe(frame);
    expect(next.getAttribute('src')).toBe('https://sso.example/qr?n=2&self_redirect=true');
  });

  it.each([
    ['an empty state', { state: '', qrcode_url: 'https://sso.example/qr' }, '获取二维码失败'],
    ['no state', { qr_content: 'x' }, '获取二维码失败'],
  ])('a QR answer with %s fails with the retry button', async (_what, answer, text) => {
    const d = open({ cloud_sso_wechat_qr: () => answer });
    d.click('.login-oauth-btn.wechat');
    await pass(5000);
    expect(d.text('.login-msg.error')).toBe(text);
    expect(d.text('.login-wechat .login-primary')).toBe('重新获取二维码');
    expect(d.named('cloud_sso_wechat_status')).toEqual([]);
  });

  it('a state without code or page shows only the way back while polling runs', async () => {
    const d = open({ cloud_sso_wechat_qr: () => ({ state: 's' }), cloud_sso_wechat_status: () => ({ status: 'pending' }) });
    d.click('.login-oauth-btn.wechat');
    await pass();
    expect(d.$('.login-qr-box')).toBeNull();
    expect(d.text('.login-back')).toBe('返回密码登录');
    await pass(1500);
    expect(d.named('cloud_sso_wechat_status').map((c) => c.args)).toEqual([{ state: 's' }]);
  });

  it('polls every 1.5 s after each answer, retries failures with a note, and a third failure in a row ends it', async () => {
    stubCanvas();
    const outcomes = ['pending', 'fail', 'fail', 'scanned', 'fail', 'fail', 'fail'];
    const d = open({
      cloud_sso_wechat_qr: () => QR,
      cloud_sso_wechat_status: () => {
        const next = outcomes.shift();
        if (next === 'fail') throw '网络请求失败：connection refused';
        return { status: next };
      },
    });
    d.click('.login-oauth-btn.wechat');
    await pass();
    const polls = () => d.named('cloud_sso_wechat_status').length;
    await pass(1499);
    expect(polls()).toBe(0);
    await pass(1);
    expect(polls()).toBe(1);
    await pass(1500);
    expect(polls()).toBe(2);
    expect(d.text('.login-wechat .login-msg')).toBe('网络波动，正在重试…');
    expect(d.$('.login-link:not(.login-back)')).toBeNull();
    await pass(1999);
    expect(polls()).toBe(2);
    await pass(1);
    expect(polls()).toBe(3);
    await pass(2000);
    expect(polls()).toBe(4);
    expect(d.text('.login-wechat .login-link')).toBe('刷新二维码');
    await pass(1500 + 2000 + 2000);
    expect(polls()).toBe(7);
    expect(d.text('.login-msg.error')).toBe('网络请求失败：connection refused');
    expect(d.text('.login-wechat .login-primary')).toBe('重新获取二维码');
    await pass(10_000);
    expect(polls()).toBe(7);
  });

  it.each([
    [
      'with the user, signs in with that profile and closes',
      { status: 'success', user: { sub: 'wx-1', name: '微信用户', email: null, picture: 'p' } },
      { sub: 'wx-1', name: '微信用户', email: null, picture: 'p' },
    ],
    ['with a user missing members, fills them in', { status: 'success', user: {} }, { sub: '', name: null, email: null, picture: null }],
    ['without the user, fails', { status: 'success' }, null],
  ])('a success answer %s', async (_what, answer, profile) => {
    stubCanvas();
    localStorage.setItem(LOGIN_ACCOUNT_KEY, 'kept@example.com');
    const d = open({ cloud_sso_wechat_qr: () => QR, cloud_sso_wechat_status: () => answer });
    d.click('.login-oauth-btn.wechat');
    await pass();
    await pass(1500);
    expect(useCloudStore.getState().profile).toEqual(profile);
    if (profile) {
      expect(d.text('.login-msg.success')).toBe('正在进入…');
      await pass(400);
      expect(d.onClose).toHaveBeenCalledTimes(1);
    } else {
      expect(d.text('.login-msg.error')).toBe('登录返回异常，请重试');
    }
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('kept@example.com');
    await pass(5000);
    expect(d.named('cloud_sso_wechat_status')).toHaveLength(1);
  });

  it('an attempt the service never confirms stops polling after the bounded time and offers a new code', async () => {
    stubCanvas();
    const d = open({ cloud_sso_wechat_qr: () => QR, cloud_sso_wechat_status: () => ({ status: 'pending' }) });
    d.click('.login-oauth-btn.wechat');
    await pass();
    await pass(QR_POLL_LIMIT_MS + 1500);
    const polls = d.named('cloud_sso_wechat_status').length;
    expect(polls).toBeGreaterThan(150);
    expect(d.text('.login-msg.error')).toBe('等待超时');
    await pass(60_000);
    expect(d.named('cloud_sso_wechat_status')).toHaveLength(polls);
    d.clickText('重新获取二维码');
    await pass();
    await pass(1500);
    expect(d.named('cloud_sso_wechat_qr')).toHaveLength(2);
    expect(d.named('cloud_sso_wechat_status')).toHaveLength(polls + 1);
  });

  it('closing the dialog during a poll discards its answer; leaving the mode cancels the next poll', async () => {
    stubCanvas();
    let answer: (value: unknown) => void = () => {};
    const d = open({
      cloud_sso_wechat_qr: () => QR,
      cloud_sso_wechat_status: () => new Promise((resolve) => (answer = resolve)),
    });
    d.click('.login-oauth-btn.wechat');
    await pass();
    await pass(1500);
    expect(d.named('cloud_sso_wechat_status')).toHaveLength(1);
    d.unmount();
    answer({ status: 'success', user: { sub: 'late' } });
    await pass(5000);
    expect(useCloudStore.getState().profile).toBeNull();

    const e = open({ cloud_sso_wechat_qr: () => QR, cloud_sso_wechat_status: () => ({ status: 'pending' }) });
    e.click('.login-oauth-btn.wechat');
    await pass(1000);
    e.click('.login-back');
    await pass(5000);
    expect(e.named('cloud_sso_wechat_status')).toEqual([]);
    expect(e.$('.login-form')).not.toBeNull();
  });
});

describe('qrFrameAddress', () => {
  it.each([
    ['https://sso.example/qr', 'https://sso.example/qr?self_redirect=true'],
    ['https://sso.example/qr?a=1&self_redirect=no#x', 'https://sso.example/qr?a=1&self_redirect=true#x'],
    ['http://127.0.0.1:8123/qr', 'http://127.0.0.1:8123/qr?self_redirect=true'],
    ['http://localhost/qr', 'http://localhost/qr?self_redirect=true'],
    ['http://sso.example/qr', null],
    ['javascript:alert(1)', null],
    ['zuvra://localhost/index.html', null],
    ['https://user:pw@sso.example/qr', null],
    ['/relative/qr', null],
    ['', null],
    [null, null],
  ])('%s gives %s', (page, address) => expect(qrFrameAddress(page)).toBe(address));
});

describe('the rest of the card', () => {
  it('a press on the backdrop closes, one inside the card does not; so does the close button', () => {
    const d = open();
    act(() => d.$('.login-card')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(d.onClose).not.toHaveBeenCalled();
    act(() => d.$('.login-overlay')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(d.onClose).toHaveBeenCalledTimes(1);
    d.click('.login-close');
    expect(d.onClose).toHaveBeenCalledTimes(2);
  });

  it('the language picker shows the language in effect and switches the dialog at once', () => {
    const d = open();
    const select = d.$<HTMLSelectElement>('.login-lang select')!;
    expect(select.value).toBe('auto');
    expect(select.options[0]?.textContent).toMatch(/^跟随系统（.+）$/);
    expect([...select.options].slice(1).map((o) => o.value)).toHaveLength(11);
    act(() => {
      select.value = 'en-US';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(useSettingsStore.getState().locale).toBe('en-US');
    expect(d.text('.login-lang span')).toBe('English');
  });

  it.each([
    ['an address, opened in the browser', () => 'https://sso.example/account', ['https://sso.example/account'], false],
    ['null, nothing', () => null, [], false],
    [
      'a failure, only logged',
      () => {
        throw 'boom';
      },
      [],
      true,
    ],
  ])('the account-centre link with %s', async (_what, answer, opened, logged) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const d = open({ cloud_sso_open_account_center: answer, 'opener|open_url': () => null });
    d.click('.login-center-link');
    await pass();
    expect(d.named('opener|open_url').map((c) => c.args.url)).toEqual(opened);
    expect(warn.mock.calls.some((call) => call[0] === '[cloud] 打开账号中心失败')).toBe(logged);
    expect(d.onClose).not.toHaveBeenCalled();
  });
});
