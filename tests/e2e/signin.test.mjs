// The sign-in dialog and the account menu in the real program, against the stand-in of the
// sign-in service: signing in by password, by e-mail code and by WeChat QR, the service's own
// refusals in the form, the account menu with the name and the storage use, a restart that keeps
// the user signed in, and a sign-out that removes the session file. Clicks are real pointer clicks.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { launch, waitFor } from './harness.mjs';
import { sessionFileOf, startStandinFor } from './support/standin.mjs';
import { clickUntil, makeDesktopHome, pointer, waitForFocus } from './support/pointer.mjs';

const CLIENT_ID = 'zm_e2eSignInDialog0000001';
const ACCOUNT = 'tester@example.com';
const PASSWORD = 'correct horse';
const QUOTA_PATH = '/api/v1/quota';
// Set to a folder to keep pictures of the dialog and the menu for a person to look at.
const SHOTS = process.env.ZUVRA_E2E_SHOTS;

let home;
let standin;
let app;
let mouse;

async function start() {
    app = await launch(home);
    await app.waitForInterface();
    await waitForFocus(app);
}

before(async () => {
    home = await makeDesktopHome();
    standin = await startStandinFor(home, CLIENT_ID);
    mouse = pointer(home);
    await start();
});

after(async () => {
    await app?.close();
    await standin?.stop();
    await home?.dispose();
});

afterEach(async (t) => {
    if (t.passed === false) t.diagnostic(`program output:\n${app.output()}`);
});

const sessionFile = () => sessionFileOf(home);

const text = (selector) => app.execute((selector) => document.querySelector(selector)?.textContent ?? null, selector);
const present = (selector) => app.execute((selector) => document.querySelector(selector) !== null, selector);

/** A picture of the whole display, as a person sees it. */
function shot(name) {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    execFileSync('import', ['-window', 'root', path.join(SHOTS, `${name}.png`)], { env: home.env, timeout: 15_000 });
}

/** Types into the field labelled `label` as a user would, replacing what it held. */
async function fill(label, value) {
    const field = await app.browser.$(`input[aria-label="${label}"]`);
    await field.clearValue();
    await field.setValue(value);
    await waitFor(async () => (await field.getValue()) === value, { what: `${label} to hold the text` });
}

/** A button of the card by its text. */
async function clickButton(label, probe, what) {
    await app.execute((label) => {
        for (const button of document.querySelectorAll('.login-card button')) button.removeAttribute('data-e2e-target');
        const button = [...document.querySelectorAll('.login-card button')].find((b) => b.textContent === label);
        button?.setAttribute('data-e2e-target', '');
    }, label);
    await clickUntil(app, mouse, '[data-e2e-target]', probe, what);
}

/** The form shows its success line, or the session file is there (the dialog may have closed). */
const signInSeen = async () => (await present('.login-done')) || existsSync(sessionFile());

async function openDialog() {
    await clickUntil(app, mouse, '.account-btn.ghost', () => present('.login-card'), 'the sign-in dialog');
}

/** After a sign-in: the dialog closes by itself and the title bar shows the user's letter. */
async function signedInAs(letter) {
    await waitFor(async () => !(await present('.login-overlay')), { what: 'the dialog to close' });
    await waitFor(async () => (await text('.account-btn .account-avatar')) === letter, { what: 'the avatar' });
    assert.ok(existsSync(sessionFile()), 'the session file is written');
}

async function signOut() {
    await clickUntil(app, mouse, '.account-btn', () => present('.account-dropdown'), 'the account menu');
    await app.execute(() => {
        const entry = [...document.querySelectorAll('.account-entry')].find((e) => e.textContent === '退出登录');
        entry.setAttribute('data-e2e-target', '');
    });
    await clickUntil(app, mouse, '[data-e2e-target]', () => present('.account-btn.ghost'), 'the sign-in button again');
    await waitFor(() => !existsSync(sessionFile()), { what: 'the session file to go' });
}

test('the dialog signs in by password; the service refuses a wrong one in its own words', async () => {
    await openDialog();
    assert.equal(await text('.login-title'), 'Zuvra Markdown 全能编辑器');
    shot('dialog-password');
    await fill('邮箱或手机号', ACCOUNT);
    await fill('密码', 'wrong');
    await clickButton('登录', () => text('.login-msg.error'), 'the refusal');
    assert.equal(await text('.login-msg.error'), '网络请求失败：账号或密码错误');
    assert.equal(existsSync(sessionFile()), false);

    await fill('密码', PASSWORD);
    await clickButton('登录', signInSeen, 'the sign-in');
    await signedInAs('测');
    assert.equal(await app.execute(() => localStorage.getItem('zuvra.login.account')), ACCOUNT);
});

test('the account menu shows the name, the e-mail address and the storage use', async (t) => {
    const pending = await app.invoke('cloud_quota');
    const quotaBuilt = !(pending.ok === false && String(pending.rejected).startsWith('尚未实现'));
    await fetch(`${standin.origin}/_standin/switch`, {
        method: 'POST',
        body: JSON.stringify({
            path: QUOTA_PATH,
            body: { limit_bytes: 10 * 1048576, used_bytes: 3 * 1048576, free_bytes: 7 * 1048576 },
        }),
    });
    await clickUntil(app, mouse, '.account-btn', () => present('.account-dropdown'), 'the account menu');
    assert.equal(await text('.account-name'), '测试用户');
    assert.equal(await text('.account-sub'), ACCOUNT);
    if (quotaBuilt) {
        await waitFor(async () => (await text('.account-quota-text')) === '云空间：3.0 MB / 10.0 MB', { what: 'the storage use' });
        assert.equal(await app.execute(() => document.querySelector('.account-quota-fill').style.width), '30%');
    } else {
        t.diagnostic('cloud_quota is not built on this branch: the storage use is not shown');
    }
    shot('account-menu');
    // A press elsewhere closes the menu.
    await clickUntil(app, mouse, '.workspace', async () => !(await present('.account-dropdown')), 'the menu to close');
});

test('a restart keeps the user signed in', async () => {
    await app.close();
    await start();
    await waitFor(async () => (await text('.account-btn .account-avatar')) === '测', { what: 'the restored account' });
});

test('signing out clears the session file and brings back the sign-in button', async () => {
    await signOut();
    assert.equal(await text('.account-btn.ghost'), '登录');
});

test('the dialog signs in by e-mail code; a wrong code is refused in the service\'s words', async () => {
    await openDialog();
    await clickButton('验证码登录', () => present('.login-code-row'), 'the code form');
    // The remembered account of the password sign-in is already there.
    assert.equal(await app.execute(() => document.querySelector('input[aria-label="手机号或邮箱"]').value), ACCOUNT);
    await clickButton('发送验证码', () => text('.login-msg.success'), 'the code to be sent');
    assert.equal(await text('.login-msg.success'), '验证码已发送，请查收');
    assert.match(await text('.login-send'), /^(60|59|58)s$/);
    shot('dialog-code');
    await fill('6 位验证码', '000000');
    await clickButton('登录 / 注册', () => text('.login-msg.error'), 'the refusal');
    assert.equal(await text('.login-msg.error'), '网络请求失败：验证码错误');
    await fill('6 位验证码', '246810');
    await clickButton('登录 / 注册', signInSeen, 'the sign-in');
    // A first code sign-in has no name yet: the letter comes from the e-mail address.
    await signedInAs('T');
    await signOut();
});

test('the dialog signs in by WeChat QR: a code drawn on the canvas, then the confirmed scan', async () => {
    await openDialog();
    await clickUntil(app, mouse, '.login-oauth-btn.wechat', () => present('.login-wechat'), 'the WeChat mode');
    await waitFor(() => present('.login-qrcode-canvas'), { what: 'the QR code' });
    shot('dialog-wechat');
    const canvas = await app.execute(() => {
        const c = document.querySelector('.login-qrcode-canvas');
        const pixel = (x, y) => [...c.getContext('2d').getImageData(x, y, 1, 1).data];
        const ratio = window.devicePixelRatio || 1;
        // The quiet zone is white; the finder pattern's corner module is black.
        return { side: c.style.width, quiet: pixel(2, 2), finder: pixel(Math.round(27 * ratio), Math.round(27 * ratio)) };
    });
    assert.match(canvas.side, /^\d+px$/);
    assert.deepEqual(canvas.quiet, [255, 255, 255, 255]);
    assert.deepEqual(canvas.finder, [0, 0, 0, 255]);
    // The stand-in answers pending, scanned, then success.
    await signedInAs('微');
    await signOut();
});
