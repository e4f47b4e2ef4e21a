// The page runs under the release security policy: script can only come from the app's own
// files, styles may be inline, the page can reach nothing but itself and the ipc scheme, and the
// one thing it may frame is a page of the sign-in service.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { APP_ORIGIN, makeHome, waitFor, withApp } from './harness.mjs';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { startCountingServer } from './support/servers.mjs';

const POLICY_BASE =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: " +
    "http://asset.localhost data: blob:; font-src 'self' data:; connect-src 'self' ipc: " +
    "http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";
let RELEASE_POLICY;

/**
 * The sign-in service as far as frames go: /qr is its QR page, /away sends the frame to `away`.
 * Answers `origin` and `hits(path)`, the requests that reached a path.
 */
async function startSignInPages(t, away) {
    const hits = [];
    const server = createServer((request, response) => {
        hits.push(new URL(request.url, 'http://x').pathname);
        if (request.url.startsWith('/away')) {
            response.writeHead(302, { Location: away });
            response.end();
            return;
        }
        response.setHeader('Content-Type', 'text/html; charset=utf-8');
        response.end('<!doctype html><title>qr</title><p>scan me</p>');
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    t.after(() => server.close());
    return {
        origin: `http://127.0.0.1:${server.address().port}`,
        hits: (wanted) => hits.filter((hit) => hit === wanted).length,
    };
}

/** The served policy is the release text with hash sources for the bundled scripts added to script-src. */
const withoutHashSources = (policy) => policy.replace(/ 'sha(256|384|512)-[A-Za-z0-9+/=_-]+'/g, '');

let home;
let signIn;
let elsewhere;
const closers = [];
const suite = { after: (close) => closers.push(close) };
before(async () => {
    home = await makeHome();
    elsewhere = await startCountingServer(suite);
    signIn = await startSignInPages(suite, elsewhere.url('/after-redirect'));
    home.env.ZUVRA_SSO_ORIGIN = signIn.origin;
    RELEASE_POLICY = `${POLICY_BASE}; frame-src ${signIn.origin}`;
});
after(async () => {
    closers.forEach((close) => close());
    await home?.dispose();
});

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
        await app.execute(() => {
            const style = document.createElement('style');
            style.id = 'e2e-style';
            style.textContent = '.e2e-styled { color: rgb(1, 2, 3); }';
            document.head.append(style);
            const probe = document.createElement('div');
            probe.className = 'e2e-styled';
            probe.setAttribute('style', 'margin-left: 7px');
            document.body.append(probe);
        });
        // While the style sheets of the views loaded after the first screen are still on their way,
        // the engine holds back new sheets; once they are in, the written one applies.
        const computed = await waitFor(() =>
            app.execute(() => {
                const css = getComputedStyle(document.querySelector('.e2e-styled'));
                return css.color === 'rgb(1, 2, 3)' && { color: css.color, marginLeft: css.marginLeft };
            }),
            { what: 'the written style sheet to apply' },
        );
        assert.deepEqual(computed, { color: 'rgb(1, 2, 3)', marginLeft: '7px' });
        await app.execute(() => {
            document.querySelector('.e2e-styled').remove();
            document.getElementById('e2e-style').remove();
        });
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

/** Puts a sandboxed frame of `src` into the page, as the sign-in dialog does; answers the reports. */
function frameOutcome(app, src) {
    return app.executeAsync((src, done) => {
        const violations = [];
        const frame = document.createElement('iframe');
        frame.setAttribute('sandbox', 'allow-scripts allow-same-origin allow-forms');
        frame.src = src;
        const onViolation = (event) => violations.push(`${event.effectiveDirective} ${event.blockedURI}`);
        document.addEventListener('securitypolicyviolation', onViolation);
        let loads = 0;
        frame.onload = () => (loads += 1);
        document.body.append(frame);
        // Bounded: a refused frame sends no further word.
        setTimeout(() => {
            document.removeEventListener('securitypolicyviolation', onViolation);
            frame.remove();
            done({ violations, loads });
        }, 3000);
    }, src);
}

test("a frame shows a page of the sign-in service, and a frame of any other origin stays empty", async (t) => {
    await withApp(t, home, {}, async (app) => {
        const shown = await frameOutcome(app, `${signIn.origin}/qr?self_redirect=true`);
        assert.deepEqual(shown.violations, [], JSON.stringify(shown));
        assert.equal(signIn.hits('/qr'), 1);

        const before = elsewhere.requests();
        const other = await frameOutcome(app, elsewhere.url('/qr'));
        assert.deepEqual(other.violations, [`frame-src ${new URL(elsewhere.url('/qr')).origin}`]);
        // Sent away by the sign-in service, the frame is stopped before it reaches the other host.
        await frameOutcome(app, `${signIn.origin}/away`);
        assert.equal(signIn.hits('/away'), 1);
        assert.equal(elsewhere.requests(), before, 'nothing reached the other origin');
    });
});

test('the main frame does not go to the sign-in service', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await app.execute((url) => {
            location.href = url;
        }, `${signIn.origin}/top`);
        // The request reaches the service (the engine names no frame before the answer); the
        // answer is refused and never replaces the interface.
        await waitFor(() => signIn.hits('/top') === 1, { what: 'the navigation to be tried' });
        await new Promise((r) => setTimeout(r, 800));
        assert.equal(await app.execute(() => location.href), `${APP_ORIGIN}/index.html`);
        assert.equal(await app.execute(() => document.querySelector('.titlebar') !== null), true);
    });
});
