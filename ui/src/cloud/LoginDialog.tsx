// The sign-in dialog of the cloud account: account and password, a one-time code by SMS or
// e-mail, or a WeChat QR code. Mounted anew at every opening, so each opening starts afresh.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import type { CachedProfile } from '../bridge';
import { opener } from '../bridge';
import { detectSystemLocale, LOCALES, resolveLocale, translate } from '../i18n';
import { useSettingsStore, type LocaleSetting } from '../settings';
import { useCloudStore } from './cloudStore';
import {
  cloudOpenAccountCenter,
  ssoLoginEmailCode,
  ssoLoginPassword,
  ssoLoginSms,
  ssoSendEmailCode,
  ssoSendSmsCode,
  ssoWechatQr,
  ssoWechatStatus,
} from './invokeCloud';
import { drawQrCode, QR_FRAME_HEIGHT, QR_FRAME_WIDTH, qrFrameAddress } from './LoginDialogQr';
import './LoginDialog.css';

/** Local-storage key of the account of the last remembered sign-in (never the password). */
export const LOGIN_ACCOUNT_KEY = 'zuvra.login.account';

/** Seconds before another code can be asked for. */
const RESEND_SECONDS = 60;
/** Pause before each status poll, and after a failed one. */
const POLL_MS = 1500;
const POLL_RETRY_MS = 2000;
/** A failed poll is retried this many times in a row before the failure is shown. */
const POLL_FAILURES_SHOWN = 3;
/**
 * How long one QR attempt is polled. The service's codes expire; past this an unconfirmed attempt
 * ends and the user gets a fresh code on request instead of a poll every 1.5 s for ever.
 */
export const QR_POLL_LIMIT_MS = 300_000;
/** The text of a wait that ran out, as the cloud commands word it. */
const TIMED_OUT = '等待超时';
/** The dialog closes this long after a successful sign-in. */
const CLOSE_AFTER_MS = 400;

export function loadRememberedAccount(): { on: true; account: string } {
  try {
    return { on: true, account: localStorage.getItem(LOGIN_ACCOUNT_KEY) || '' };
  } catch {
    return { on: true, account: '' };
  }
}

/** Stores a non-empty account, forgets it for the empty text; storage failures are ignored. */
export function saveRememberedAccount(account: string): void {
  try {
    if (account) localStorage.setItem(LOGIN_ACCOUNT_KEY, account);
    else localStorage.removeItem(LOGIN_ACCOUNT_KEY);
  } catch {
    // a full or refused storage only loses the convenience
  }
}

export const isPhoneNumber = (text: string) => /^1[3-9]\d{9}$/.test(text);
export const isEmailAddress = (text: string) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text);

/** A failure as the user reads it: the backend's text without the "Error:" of its conversion. */
const failureText = (error: unknown) => String(error).replace(/^Error:\s*/, '');

type Mode = 'password' | 'code' | 'wechat';
type FormPhase = 'idle' | 'sending' | 'sent' | 'error' | 'success';
type QrPhase = 'idle' | 'loading' | 'waiting' | 'error' | 'success';

interface QrAttempt {
  /** Counts attempts, so the answer of an earlier one is recognised and dropped. */
  id: number;
  state: string | null;
  page: string | null;
  content: string | null;
}

const asRecord = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const textOrNull = (value: unknown) => (typeof value === 'string' ? value : null);

/** The profile a completed WeChat sign-in carries in `user`. */
function profileOf(user: Record<string, unknown>): CachedProfile {
  return {
    sub: textOrNull(user.sub) ?? '',
    name: textOrNull(user.name),
    email: textOrNull(user.email),
    picture: textOrNull(user.picture),
  };
}

const nativeName = (code: string) => LOCALES.find((locale) => locale.code === code)?.native ?? 'English';

export interface LoginDialogProps {
  onClose: () => void;
}

export function LoginDialog({ onClose }: LoginDialogProps) {
  const localeSetting = useSettingsStore((s) => s.locale);
  const [remembered] = useState(loadRememberedAccount);

  const [mode, setMode] = useState<Mode>('password');
  const [remember, setRemember] = useState<boolean>(remembered.on);
  const [passwordAccount, setPasswordAccount] = useState(remembered.account);
  const [codeAccount, setCodeAccount] = useState(remembered.account);
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [passwordShown, setPasswordShown] = useState(false);
  const [formPhase, setFormPhase] = useState<FormPhase>('idle');
  const [formMessage, setFormMessage] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [countdown, setCountdown] = useState(0);

  const [qrPhase, setQrPhase] = useState<QrPhase>('idle');
  const [attempt, setAttempt] = useState<QrAttempt>({ id: 0, state: null, page: null, content: null });
  const [rendering, setRendering] = useState<'content' | 'iframe'>('iframe');
  const [qrError, setQrError] = useState('');
  const [retryNote, setRetryNote] = useState('');

  const live = useRef(true);
  const attemptId = useRef(0);
  const countdownTimer = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      clearInterval(countdownTimer.current);
      clearTimeout(closeTimer.current);
    };
  }, []);

  const locked = submitting || formPhase === 'success';

  const startCountdown = () => {
    clearInterval(countdownTimer.current);
    let left = RESEND_SECONDS;
    setCountdown(left);
    countdownTimer.current = setInterval(() => {
      left = left <= 1 ? 0 : left - 1;
      if (left === 0) clearInterval(countdownTimer.current);
      setCountdown(left);
    }, 1000);
  };

  const complete = (profile: CachedProfile) => {
    useCloudStore.getState().setProfile(profile);
    if (!live.current) return;
    setFormPhase('success');
    setQrPhase('success');
    clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => onCloseRef.current(), CLOSE_AFTER_MS);
  };

  const signIn = async (account: string, login: () => Promise<CachedProfile>) => {
    setSubmitting(true);
    setFormMessage('');
    try {
      const profile = await login();
      saveRememberedAccount(remember ? account : '');
      complete(profile);
    } catch (error) {
      if (live.current) {
        setFormPhase('error');
        setFormMessage(failureText(error));
      }
    } finally {
      if (live.current) setSubmitting(false);
    }
  };

  const submitPassword = (event: FormEvent) => {
    event.preventDefault();
    if (locked) return;
    const account = passwordAccount.trim();
    if (!account || !password) return;
    void signIn(account, () => ssoLoginPassword(account, password));
  };

  const submitCode = (event: FormEvent) => {
    event.preventDefault();
    if (locked) return;
    const account = codeAccount.trim();
    const typed = code.trim();
    if (!account || !typed) return;
    if (!isPhoneNumber(account) && !isEmailAddress(account)) {
      setFormPhase('error');
      setFormMessage(translate('请输入正确的手机号或邮箱'));
      return;
    }
    void signIn(account, () =>
      isPhoneNumber(account) ? ssoLoginSms(account, typed) : ssoLoginEmailCode(account, typed),
    );
  };

  const sendCode = async () => {
    const account = codeAccount.trim();
    if (!isPhoneNumber(account) && !isEmailAddress(account)) {
      setFormPhase('error');
      setFormMessage(translate('请输入正确的手机号或邮箱'));
      return;
    }
    setFormPhase('sending');
    setFormMessage('');
    try {
      await (isPhoneNumber(account) ? ssoSendSmsCode(account, 'login') : ssoSendEmailCode(account, 'login'));
      if (!live.current) return;
      setFormPhase('sent');
      setFormMessage(translate('验证码已发送，请查收'));
      startCountdown();
    } catch (error) {
      if (!live.current) return;
      setFormPhase('error');
      setFormMessage(failureText(error));
    }
  };

  const newQrAttempt = async () => {
    const id = ++attemptId.current;
    setQrPhase('loading');
    setQrError('');
    setRetryNote('');
    setAttempt({ id, state: null, page: null, content: null });
    setRendering('iframe');
    try {
      const answer = asRecord(await ssoWechatQr());
      if (!live.current || id !== attemptId.current) return;
      const state = textOrNull(answer.state);
      if (!state) {
        setQrPhase('error');
        setQrError(translate('获取二维码失败'));
        return;
      }
      const page = answer.qrcode_url ?? answer.login_url ?? null;
      const content = textOrNull(answer.qr_content) || null;
      setAttempt({ id, state, page: textOrNull(page), content });
      setRendering(content ? 'content' : 'iframe');
      setQrPhase('waiting');
    } catch (error) {
      if (!live.current || id !== attemptId.current) return;
      setQrPhase('error');
      setQrError(failureText(error));
    }
  };

  const switchMode = (next: Mode) => {
    setMode(next);
    setFormPhase('idle');
    setFormMessage('');
    setRetryNote('');
    setQrError('');
    if (next === 'wechat') void newQrAttempt();
  };

  // Polls the attempt while its code is shown: one poll at a time, each after the previous answer.
  useEffect(() => {
    if (mode !== 'wechat' || qrPhase !== 'waiting' || !attempt.state) return;
    const state = attempt.state;
    const deadline = Date.now() + QR_POLL_LIMIT_MS;
    let cancelled = false;
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const fail = (message: string) => {
      setQrPhase('error');
      setQrError(message);
    };
    const poll = async () => {
      if (Date.now() >= deadline) {
        fail(translate(TIMED_OUT));
        return;
      }
      let answer: Record<string, unknown>;
      try {
        answer = asRecord(await ssoWechatStatus(state));
      } catch (error) {
        if (cancelled) return;
        failures += 1;
        if (failures < POLL_FAILURES_SHOWN) {
          setRetryNote(translate('网络波动，正在重试…'));
          timer = setTimeout(poll, POLL_RETRY_MS);
        } else {
          fail(failureText(error));
        }
        return;
      }
      if (cancelled) return;
      failures = 0;
      setRetryNote('');
      if (answer.status !== 'success') {
        timer = setTimeout(poll, POLL_MS);
        return;
      }
      const user = answer.user;
      if (user !== null && typeof user === 'object' && !Array.isArray(user)) {
        complete(profileOf(user as Record<string, unknown>));
      } else {
        fail(translate('登录返回异常，请重试'));
      }
    };
    timer = setTimeout(poll, POLL_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [mode, qrPhase, attempt]);

  // The canvas is drawn when it appears and whenever the content changes; a canvas that cannot
  // draw it hands the attempt to the frame.
  const drawsCanvas = mode === 'wechat' && qrPhase === 'waiting' && rendering === 'content' && !!attempt.content;
  useEffect(() => {
    if (!drawsCanvas || !canvas.current || !attempt.content) return;
    if (!drawQrCode(canvas.current, attempt.content)) setRendering('iframe');
  }, [drawsCanvas, attempt]);

  const openAccountCenter = async () => {
    try {
      const address = await cloudOpenAccountCenter();
      if (address) await opener.openUrl(address);
    } catch (error) {
      console.warn('[cloud] 打开账号中心失败', error);
    }
  };

  const chooseLocale = (value: string) => useSettingsStore.getState().setLocalePref(value as LocaleSetting);

  const message = formMessage && (
    <div className={`login-msg ${formPhase === 'error' ? 'error' : 'success'}`}>{formMessage}</div>
  );
  const primary = (label: string, enabled: boolean) =>
    formPhase === 'success' ? (
      <div className="login-done">{translate('登录成功')}</div>
    ) : (
      <button type="submit" className="login-primary" disabled={!enabled || submitting}>
        {submitting ? translate('登录中…') : translate(label)}
      </button>
    );

  const sendLabel =
    countdown > 0 ? `${countdown}s` : formPhase === 'sending' ? translate('发送中…') : translate('发送验证码');

  let body: ReactNode;
  if (mode === 'wechat') {
    const frameSrc = qrFrameAddress(attempt.page);
    const showsCode = rendering === 'content' ? !!attempt.content : frameSrc !== null;
    body = (
      <div className="login-wechat">
        {qrPhase === 'loading' && <div className="login-hint">{translate('正在获取二维码…')}</div>}
        {qrPhase === 'error' && (
          <>
            <div className="login-msg error">{qrError || translate('获取二维码失败')}</div>
            <button type="button" className="login-primary" onClick={() => void newQrAttempt()}>
              {translate('重新获取二维码')}
            </button>
          </>
        )}
        {qrPhase === 'success' && <div className="login-msg success">{translate('正在进入…')}</div>}
        {qrPhase === 'waiting' && showsCode && (
          <>
            <div className="login-qr-box">
              {rendering === 'content' ? (
                <canvas ref={canvas} className="login-qrcode-canvas" />
              ) : (
                <iframe
                  key={attempt.id}
                  className="login-qrcode-frame"
                  src={frameSrc ?? undefined}
                  width={QR_FRAME_WIDTH}
                  height={QR_FRAME_HEIGHT}
                  scrolling="no"
                  title={translate('微信扫码登录')}
                  sandbox="allow-scripts allow-same-origin allow-forms"
                />
              )}
            </div>
            <div className="login-hint">{translate('请用微信扫码确认登录')}</div>
            {retryNote ? (
              <div className="login-msg">{retryNote}</div>
            ) : (
              <button type="button" className="login-link" onClick={() => void newQrAttempt()}>
                {translate('刷新二维码')}
              </button>
            )}
          </>
        )}
        <button type="button" className="login-link login-back" onClick={() => switchMode('password')}>
          {translate('返回密码登录')}
        </button>
      </div>
    );
  } else {
    body = (
      <>
        <div className="login-seg" role="tablist">
          {(['password', 'code'] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={mode === tab}
              className={mode === tab ? 'active' : undefined}
              onClick={() => switchMode(tab)}
            >
              {translate(tab === 'password' ? '密码登录' : '验证码登录')}
            </button>
          ))}
        </div>
        {mode === 'password' ? (
          <form className="login-form" onSubmit={submitPassword}>
            <input
              type="text"
              className="login-input"
              placeholder={translate('邮箱或手机号')}
              aria-label={translate('邮箱或手机号')}
              autoComplete="username"
              value={passwordAccount}
              disabled={locked}
              onChange={(event) => setPasswordAccount(event.target.value)}
            />
            <div className="login-password">
              <input
                type={passwordShown ? 'text' : 'password'}
                className="login-input"
                placeholder={translate('密码')}
                aria-label={translate('密码')}
                autoComplete="current-password"
                value={password}
                disabled={locked}
                onChange={(event) => setPassword(event.target.value)}
              />
              <button
                type="button"
                className="login-eye"
                tabIndex={-1}
                aria-label={translate(passwordShown ? '隐藏密码' : '显示密码')}
                title={translate(passwordShown ? '隐藏密码' : '显示密码')}
                disabled={locked}
                onClick={() => setPasswordShown((shown) => !shown)}
              >
                <EyeIcon crossed={passwordShown} />
              </button>
            </div>
            <label className="login-remember">
              <input
                type="checkbox"
                checked={remember}
                disabled={locked}
                onChange={(event) => {
                  setRemember(event.target.checked);
                  if (!event.target.checked) saveRememberedAccount('');
                }}
              />
              <span>{translate('记住账号（不保存密码）')}</span>
            </label>
            {message}
            {primary('登录', !!passwordAccount.trim() && !!password)}
          </form>
        ) : (
          <form className="login-form" onSubmit={submitCode}>
            <input
              type="text"
              className="login-input"
              placeholder={translate('手机号或邮箱')}
              aria-label={translate('手机号或邮箱')}
              inputMode="email"
              autoComplete="username"
              value={codeAccount}
              disabled={locked}
              onChange={(event) => setCodeAccount(event.target.value)}
            />
            <div className="login-code-row">
              <input
                type="text"
                className="login-input"
                placeholder={translate('6 位验证码')}
                aria-label={translate('6 位验证码')}
                inputMode="numeric"
                maxLength={6}
                value={code}
                disabled={locked}
                onChange={(event) => setCode(event.target.value)}
              />
              <button
                type="button"
                className="login-send"
                disabled={locked || countdown > 0 || formPhase === 'sending'}
                onClick={() => void sendCode()}
              >
                {sendLabel}
              </button>
            </div>
            {message}
            {primary('登录 / 注册', !!codeAccount.trim() && !!code.trim())}
          </form>
        )}
        <button
          type="button"
          className="login-alt"
          onClick={() => switchMode(mode === 'password' ? 'code' : 'password')}
        >
          {translate(mode === 'password' ? '没有账号？用验证码登录（邮箱验证码免费）自动创建' : '已有账号？用密码登录')}
        </button>
        <div className="login-divider">
          <span>{translate('其他登录方式')}</span>
        </div>
        <div className="login-oauth">
          <button
            type="button"
            className="login-oauth-btn wechat"
            title={translate('微信扫码')}
            aria-label={translate('微信扫码')}
            onClick={() => switchMode('wechat')}
          >
            <WechatIcon />
          </button>
        </div>
        <button type="button" className="login-center-link" onClick={() => void openAccountCenter()}>
          {translate('前往账号中心登录')}
        </button>
      </>
    );
  }

  return (
    <div
      className="login-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        className="login-card"
        role="dialog"
        aria-modal="true"
        aria-label={translate('登录Zuvra云账号')}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="login-topbar">
          <label className="login-lang" title={translate('界面语言')}>
            <GlobeIcon />
            <span>{nativeName(resolveLocale(localeSetting))}</span>
            <select
              aria-label={translate('界面语言')}
              value={localeSetting}
              onChange={(event) => chooseLocale(event.target.value)}
            >
              <option value="auto">{translate('跟随系统（{lang}）', { lang: nativeName(detectSystemLocale()) })}</option>
              {LOCALES.map((locale) => (
                <option key={locale.code} value={locale.code}>
                  {locale.native}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            className="login-close"
            title={translate('关闭')}
            aria-label={translate('关闭')}
            onClick={onClose}
          >
            ✕
          </button>
        </div>
        <div className="login-brand">
          <img className="login-logo" src="/icon-256.png" alt="" width={56} height={56} draggable={false} />
          <div className="login-title">{translate('Zuvra Markdown 全能编辑器')}</div>
        </div>
        {body}
      </div>
    </div>
  );
}

function GlobeIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="1.3" aria-hidden="true">
      <circle cx="8" cy="8" r="6" />
      <path d="M2 8h12M8 2c1.8 1.7 2.6 3.7 2.6 6S9.8 12.3 8 14M8 2C6.2 3.7 5.4 5.7 5.4 8s.8 4.3 2.6 6" />
    </svg>
  );
}

function EyeIcon({ crossed }: { crossed: boolean }) {
  return (
    <svg viewBox="0 0 16 16" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="1.3" aria-hidden="true">
      <path d="M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8z" />
      <circle cx="8" cy="8" r="2" />
      {crossed && <path d="M2.5 13.5 13.5 2.5" />}
    </svg>
  );
}

function WechatIcon() {
  return (
    <svg viewBox="0 0 24 24" width="22" height="22" fill="currentColor" aria-hidden="true">
      <path d="M9.2 4C5.2 4 2 6.7 2 10c0 1.9 1 3.5 2.6 4.6L4 16.8l2.5-1.3c.8.2 1.7.4 2.7.4h.4a5 5 0 0 1-.2-1.4c0-3.3 3.1-5.9 7-5.9h.5C16.2 5.9 13 4 9.2 4zM6.8 7.3a.9.9 0 1 1 0 1.8.9.9 0 0 1 0-1.8zm4.8 0a.9.9 0 1 1 0 1.8.9.9 0 0 1 0-1.8z" />
      <path d="M22 14.4c0-2.7-2.7-4.9-6-4.9s-6 2.2-6 4.9 2.7 4.9 6 4.9c.7 0 1.4-.1 2-.3l2 1.1-.5-1.8c1.5-1 2.5-2.4 2.5-3.9zm-8-1.1a.8.8 0 1 1 0-1.6.8.8 0 0 1 0 1.6zm4 0a.8.8 0 1 1 0-1.6.8.8 0 0 1 0 1.6z" />
    </svg>
  );
}
