// The sign-in commands in the real program, against the stand-in of the sign-in service: a
// password sign-in that survives a restart, the service's own refusal texts, code requests, a
// WeChat attempt whose relayed answers hold no credential, the account-centre hand-off and a
// sign-out that removes the session file. The page calls the commands as the interface does.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { after, afterEach, before, test } from 'node:test';
import { launch, makeHome, waitFor } from './harness.mjs';
import { sessionFileOf, startStandinFor } from './support/standin.mjs';

const CLIENT_ID = 'zm_e2eSsoClient0000000001';
const PASSWORD = 'correct horse';

let home;
let standin;
let app;

before(async () => {
    home = await makeHome();
    standin = await startStandinFor(home, CLIENT_ID);
    app = await launch(home);
    await app.waitForInterface();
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
const stored = () => (existsSync(sessionFile()) ? JSON.parse(readFileSync(sessionFile(), 'utf8')) : null);

/** Calls a command in the page: {ok, value, keys} (the member order, read in the page) or {ok: false, rejected}. */
async function call(name, args = {}) {
    const id = `__e2eCall${Math.random().toString(36).slice(2)}`;
    await app.execute(
        (name, args, id) => {
            window[id] = null;
            window.__zuvra.invoke(name, args).then(
                (value) => (window[id] = {
                    ok: true,
                    value,
                    keys: value && typeof value === 'object' && !Array.isArray(value) ? Object.keys(value) : null,
                }),
                (reason) => (window[id] = { ok: false, rejected: String(reason) }),
            );
        },
        name, args, id,
    );
    return waitFor(() => app.execute((id) => window[id] ?? false, id), { ms: 60_000, what: `${name} to answer` });
}

test('a password sign-in answers the profile and stores the service session beside the tokens', async () => {
    assert.deepEqual(await call('cloud_session'), { ok: true, value: null, keys: null });
    const answer = await call('cloud_sso_login_password', { account: 'tester@example.com', password: PASSWORD });
    assert.deepEqual(answer, {
        ok: true,
        value: { sub: 'u-1001', name: '测试用户', email: 'tester@example.com', picture: null },
        keys: ['sub', 'name', 'email', 'picture'],
    });
    const file = stored();
    assert.match(file.session.center_session_id, /^sid-/);
    const [authorize] = await standin.requestsTo('/authorize');
    assert.equal(authorize.headers.cookie, `zuvra_sid=${file.session.center_session_id}`);
    assert.deepEqual((await call('cloud_me')).value, answer.value);
    for (const secret of [PASSWORD, file.session.access_token, file.session.center_session_id]) {
        assert.ok(!app.output().includes(secret), 'no secret reaches the program output');
    }
});

test('refusals reach the page in the service words', async () => {
    const kept = readFileSync(sessionFile(), 'utf8');
    assert.deepEqual(await call('cloud_sso_login_password', { account: 'tester@example.com', password: 'nope' }),
        { ok: false, rejected: '网络请求失败：账号或密码错误' });
    assert.deepEqual(await call('cloud_sso_login_password', { account: 'guarded', password: 'pw' }),
        { ok: false, rejected: '网络请求失败：该账号开启了两步验证，请改用「验证码登录」' });
    assert.deepEqual(await call('cloud_sso_login_email_code', { email: 'nobody@example.com', code: '111111' }),
        { ok: false, rejected: '网络请求失败：验证码错误' });
    assert.deepEqual(await call('cloud_sso_login_sms', { phone: '13800138000' }), {
        ok: false,
        rejected: 'invalid args `code` for command `cloud_sso_login_sms`: command cloud_sso_login_sms missing required key code',
    });
    assert.equal(readFileSync(sessionFile(), 'utf8'), kept, 'a failed sign-in leaves the stored one');
});

test('codes are requested, a second request too soon is refused, and a code signs in', async () => {
    const sent = await call('cloud_sso_send_sms_code', { phone: '13800138000', purpose: 'login' });
    assert.equal(sent.ok, true);
    assert.deepEqual(sent.keys, ['channel', 'cooldown', 'sent'], 'relayed with its members in name order');
    assert.deepEqual(await call('cloud_sso_send_sms_code', { phone: '13800138000', purpose: 'login' }),
        { ok: false, rejected: '网络请求失败：服务端返回 429' });
    const signedIn = await call('cloud_sso_login_sms', { phone: '13800138000', code: '246810' });
    assert.equal(signedIn.ok, true, JSON.stringify(signedIn));
    assert.equal(signedIn.value.sub, 'u-13800138000');
    assert.equal(stored().profile.sub, 'u-13800138000');
});

test('a WeChat attempt polls to a signed-in user without relaying its credentials', async () => {
    const qr = await call('cloud_sso_wechat_qr');
    assert.deepEqual(qr.keys, ['login_url', 'qr_content', 'qrcode_url', 'state']);
    const seen = [];
    for (;;) {
        const status = await call('cloud_sso_wechat_status', { state: qr.value.state });
        assert.equal(status.ok, true, JSON.stringify(status));
        seen.push(status);
        if (status.value.status === 'success') break;
        assert.ok(seen.length < 5, 'the stand-in confirms the third poll');
    }
    assert.deepEqual(seen.map((s) => s.value.status), ['pending', 'scanned', 'success']);
    const done = seen.at(-1);
    assert.deepEqual(done.keys, ['status', 'user']);
    assert.deepEqual(done.value.user, {
        email: 'wx@example.com', name: '微信用户', picture: 'https://img.example/a.png', sub: 'u-3003',
    });
    assert.equal(stored().profile.sub, 'u-3003');
});

test('the account centre hands off the stored service session', async () => {
    const answer = await call('cloud_sso_open_account_center');
    assert.equal(answer.ok, true);
    assert.ok(answer.value.startsWith(`${standin.origin}/account/handoff?ticket=`), answer.value);
    const [handoff] = await standin.requestsTo('/api/sso/v1/web/handoff');
    assert.equal(handoff.headers.cookie, `zuvra_sid=${stored().session.center_session_id}`);
});

test('a restart keeps the user signed in, and signing out removes the session file', async () => {
    const profile = stored().profile;
    await app.close();
    app = await launch(home);
    await app.waitForInterface();
    assert.deepEqual((await call('cloud_session')).value, profile);
    assert.deepEqual(await call('cloud_logout'), { ok: true, value: null, keys: null });
    assert.equal(existsSync(sessionFile()), false);
    assert.deepEqual((await call('cloud_session')).value, null);
    assert.deepEqual(await call('cloud_sso_open_account_center'), {
        ok: true, value: `${standin.origin}/account/security`, keys: null,
    });
});
