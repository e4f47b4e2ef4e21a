// The page runs under the release security policy: script can only come from the app's own
// files, styles may be inline, and the page can reach nothing but itself and the ipc scheme.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { APP_ORIGIN, makeHome, withApp } from './harness.mjs';
import { startCountingServer } from './support/servers.mjs';

const RELEASE_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: " +
    "http://asset.localhost data: blob:; font-src 'self' data:; connect-src 'self' ipc: " +
    "http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; frame-src 'none'";

/** The served policy is the release text with hash sources for the bundled scripts added to script-src. */
const withoutHashSources = (policy) => policy.replace(/ 'sha(256|384|512)-[A-Za-z0-9+/=_-]+'/g, '');

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

test('script written into the page at run time never runs', async (t) => {
    await withApp(t, home, {}, async (app) => {
        for (const how of ['an inline script element', 'an event handler attribute', 'eval']) {
            const outcome = await app.executeAsync((how, done) => {
                window.__inlineRan = false;
                const settle = (directive, event) =>
                    done({
                        ran: window.__inlineRan,
                        directive,
                        disposition: event?.disposition ?? null,
                        policy: event?.originalPolicy ?? null,
                    });
                document.addEventListener('securitypolicyviolation', (event) => settle(event.effectiveDirective, event), {
                    once: true,
                });
                const code = 'window.__inlineRan = true;';
                if (how === 'an inline script element') {
                    const script = document.createElement('script');
                    script.textContent = code;
                    document.head.append(script);
                } else if (how === 'an event handler attribute') {
                    const button = document.createElement('button');
                    button.setAttribute('onclick', code);
                    document.body.append(button);
                    button.click();
                    button.remove();
                } else {
                    try {
                        // eslint-disable-next-line no-eval
                        eval(code);
                    } catch {
                        // refused; the flag and the report tell
                    }
                }
                // Bounded wait for the report: without one the policy refused nothing.
                setTimeout(() => settle(null), 5000);
            }, how);
            const seen = `${how}: ${JSON.stringify(outcome)}`;
            assert.equal(outcome.ran, false, seen);
            assert.ok(['script-src', 'script-src-elem', 'script-src-attr'].includes(outcome.directive), seen);
            assert.equal(outcome.disposition, 'enforce', seen);
            assert.equal(withoutHashSources(outcome.policy), RELEASE_POLICY, seen);
        }
    });
});

test('styles written into the page at run time take effect', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const computed = await app.execute(() => {
            const style = document.createElement('style');
            style.textContent = '.e2e-styled { color: rgb(1, 2, 3); }';
            document.head.append(style);
            const probe = document.createElement('div');
            probe.className = 'e2e-styled';
            probe.setAttribute('style', 'margin-left: 7px');
            document.body.append(probe);
            const css = getComputedStyle(probe);
            const result = { color: css.color, marginLeft: css.marginLeft };
            probe.remove();
            style.remove();
            return result;
        });
        assert.deepEqual(computed, { color: 'rgb(1, 2, 3)', marginLeft: '7px' });
    });
});

test('the page cannot reach a local web server', async (t) => {
    const server = await startCountingServer(t);
    const url = server.url('/probe');
    // The server itself answers, so a refusal below is the page's policy.
    assert.equal(await (await fetch(url)).text(), 'reached');
    const before = server.requests();

    await withApp(t, home, {}, async (app) => {
        const outcome = await app.executeAsync(
            (url, done) =>
                fetch(url).then(
                    (response) => response.text().then((text) => done(`fetched: ${text}`)),
                    (reason) => done(`refused: ${reason}`),
                ),
            url,
        );
        assert.match(outcome, /^refused: /);
        assert.equal(server.requests(), before);
    });
});

test('the document is served with the release policy', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const served = await app.executeAsync(
            (url, done) =>
                fetch(url).then(
                    (response) => done({ status: response.status, policy: response.headers.get('content-security-policy') }),
                    (reason) => done({ status: null, policy: null, reason: String(reason) }),
                ),
            `${APP_ORIGIN}/index.html`,
        );
        assert.equal(served.status, 200, JSON.stringify(served));
        if (served.policy === null) {
            t.skip('the policy header is not readable from the page');
            return;
        }
        assert.equal(withoutHashSources(served.policy), RELEASE_POLICY);
    });
});
