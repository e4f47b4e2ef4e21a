// Signing in through the browser, end to end: the program opens the desktop's browser (a stand-in
// registered in the home's XDG folders) on the stand-in sign-in service, which sends it back to
// the program's listener on 127.0.0.1:17580. The port is fixed, so the cases run one after the
// other in this one suite, with one program.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { once } from 'node:events';
import { createServer } from 'node:net';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { launch, makeHome, waitFor } from './harness.mjs';
import { installStandinBrowser } from './support/browser.mjs';
import { sessionFileOf, startStandinFor } from './support/standin.mjs';

const CLIENT_ID = 'zm_e2eSignInClient0000001';
const CALLBACK = 'http://127.0.0.1:17580/callback';
const DEADLINE_MS = 300_000;
// A sign-in the browser completes takes a few seconds; a loaded machine may take many more.
const ANSWER_MS = 60_000;

let home;
let standin;
let browser;
let app;

before(async () => {
    home = await makeHome();
    standin = await startStandinFor(home, CLIENT_ID);
    browser = installStandinBrowser(home);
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
    await standin.reset();
    browser.mode('follow');
});

const sessionFile = () => sessionFileOf(home);
const storedSession = () => (existsSync(sessionFile()) ? readFileSync(sessionFile(), 'utf8') : null);

/**
 * Starts `cloud_login` in the page and waits for its answer: {ok, value} or {ok: false, rejected}.
 * The member order of an answer is read in the page (WebDriver does not keep it): `keys`.
 */
async function signIn({ ms = ANSWER_MS } = {}) {
    await app.execute(() => {
        window.__e2eLogin = null;
        window.__e2eLoginKeys = null;
        window.__zuvra.invoke('cloud_login').then(
            (value) => {
                window.__e2eLoginKeys = Object.keys(value);
                window.__e2eLogin = { ok: true, value };
            },
            (reason) => (window.__e2eLogin = { ok: false, rejected: typeof reason === 'string' ? reason : { nonString: String(reason) } }),
        );
    });
    return waitFor(() => app.execute(() => window.__e2eLogin ?? false), { ms, what: 'cloud_login to answer' });
}

/** The browser's visits since `before` visits; each has the pages it loaded, in order. */
async function visitsAfter(before, count = 1) {
    return waitFor(() => {
        const visits = browser.visits().slice(before);
        return visits.length >= count && visits;
    }, { ms: ANSWER_MS, what: `the browser to finish ${count} visit(s)` });
}

/** The callback page the browser ended on, after the sign-in service sent it there. */
function callbackPage(visit) {
    assert.equal(visit.error, null, 'the browser loaded every page');
    const [authorize, callback] = visit.pages;
    assert.equal(authorize.status, 302);
    assert.ok(authorize.location.startsWith(CALLBACK + '?'), authorize.location);
    assert.equal(callback.url, authorize.location);
    return callback;
}

const title = (page) => /<title>(.*)<\/title>/.exec(page.body)?.[1];

test('with the port taken, the sign-in fails at once and no browser opens', async () => {
    const squatter = createServer();
    squatter.listen(17580, '127.0.0.1');
    await once(squatter, 'listening');
    try {
        const before = browser.visits().length;
        assert.deepEqual(await signIn(), {
            ok: false,
            rejected: '网络请求失败：无法监听登录回调端口 17580：Address already in use',
        });
        assert.equal(browser.visits().length, before);
        assert.deepEqual(await standin.requestsTo('/authorize'), []);
    } finally {
        squatter.close();
        await once(squatter, 'close');
    }
});

test('a user who refuses at the sign-in service sees the failure page, and the sign-in is cancelled', async () => {
    await standin.options({ authorize: 'deny' });
    const before = browser.visits().length;
    assert.deepEqual(await signIn(), { ok: false, rejected: '用户取消了操作' });
    const page = callbackPage((await visitsAfter(before))[0]);
    assert.equal(page.status, 200);
    assert.equal(title(page), '登录未完成');
    assert.match(page.body, /登录已取消或失败，请在客户端重试。/);
    assert.deepEqual(await standin.requestsTo('/token'), []);
    assert.equal(storedSession(), null);
});

test('a callback whose state was altered gets the failure page, and no token is asked for', async () => {
    await standin.options({ authorize: 'tamper_state' });
    const before = browser.visits().length;
    assert.deepEqual(await signIn(), { ok: false, rejected: '网络请求失败：登录状态校验失败，已中止' });
    const page = callbackPage((await visitsAfter(before))[0]);
    assert.equal(page.status, 200);
    assert.equal(title(page), '登录未完成');
    assert.deepEqual(await standin.requestsTo('/token'), []);
    assert.equal(storedSession(), null);
});

test('a completed sign-in shows the success page, stores the session privately and answers the profile', async () => {
    const before = browser.visits().length;
    const answer = await signIn();
    assert.deepEqual(answer, {
        ok: true,
        value: { sub: 'u-1001', name: '测试用户', email: 'tester@example.com', picture: null },
    });
    assert.deepEqual(await app.execute(() => window.__e2eLoginKeys), ['sub', 'name', 'email', 'picture']);

    const page = callbackPage((await visitsAfter(before))[0]);
    assert.equal(page.status, 200);
    assert.equal(page.content_type, 'text/html; charset=utf-8');
    assert.equal(title(page), '登录成功');
    assert.match(page.body, /登录成功，请返回Zuvra Markdown 全能编辑器。/);

    // The authorisation request and the token request belong together through PKCE.
    const [authorize] = await standin.requestsTo('/authorize');
    const asked = new URLSearchParams(authorize.query);
    assert.deepEqual([...asked.keys()], [
        'response_type', 'client_id', 'redirect_uri', 'scope', 'state', 'nonce', 'code_challenge', 'code_challenge_method',
    ]);
    assert.equal(asked.get('client_id'), CLIENT_ID);
    assert.equal(asked.get('redirect_uri'), CALLBACK);
    assert.match(authorize.query, /&scope=openid\+profile\+email\+offline_access&/);
    const [token] = await standin.requestsTo('/token');
    const form = new URLSearchParams(token.body);
    assert.deepEqual([...form.keys()], ['grant_type', 'code', 'redirect_uri', 'client_id', 'code_verifier']);
    assert.equal(form.get('grant_type'), 'authorization_code');
    assert.equal(form.get('code'), new URL(page.url).searchParams.get('code'));
    assert.equal(createHash('sha256').update(form.get('code_verifier')).digest('base64url'), asked.get('code_challenge'));

    const stored = JSON.parse(storedSession());
    assert.deepEqual(stored.profile, answer.value);
    assert.equal(stored.session.center_session_id, null);
    assert.equal(stored.session.scope, 'openid profile email offline_access');
    const [userinfo] = await standin.requestsTo('/userinfo');
    assert.equal(userinfo.headers.authorization, `Bearer ${stored.session.access_token}`);
    assert.equal(statSync(sessionFile()).mode & 0o777, 0o600);
    assert.equal(statSync(path.dirname(sessionFile())).mode & 0o777, 0o700);

    const secrets = [stored.session.access_token, stored.session.refresh_token, form.get('code'), form.get('code_verifier')];
    for (const secret of secrets) assert.ok(!app.output().includes(secret), 'no secret reaches the program output');
});

test('a failed attempt leaves the stored sign-in as it was', async () => {
    const kept = storedSession();
    assert.notEqual(kept, null, 'the previous case signed in');
    await standin.options({ authorize: 'deny' });
    assert.deepEqual(await signIn(), { ok: false, rejected: '用户取消了操作' });
    assert.equal(storedSession(), kept);
});

test('nobody completing the sign-in ends it when the listener gives up', { timeout: DEADLINE_MS + 120_000 }, async () => {
    browser.mode('ignore');
    const before = browser.visits().length;
    const answer = signIn({ ms: DEADLINE_MS + 60_000 });
    const [visit] = await visitsAfter(before);
    assert.ok(visit.address.startsWith(`${standin.origin}/authorize?response_type=code&`), visit.address);
    assert.deepEqual(visit.pages, []);
    assert.deepEqual(await answer, { ok: false, rejected: '等待超时' });
    assert.deepEqual(await standin.requestsTo('/token'), []);
});
