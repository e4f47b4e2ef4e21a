// The program starts, shows its interface from the embedded assets, and the bridge carries
// answers and failure texts unchanged.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { APP_ORIGIN, APP_TITLE, makeHome, withApp } from './harness.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

test('the window shows the interface from the embedded assets under the product title', async (t) => {
    await withApp(t, home, {}, async (app) => {
        assert.equal(await app.browser.getTitle(), APP_TITLE);
        const page = await app.execute(() => ({
            origin: `${location.protocol}//${location.host}`,
            path: location.pathname,
            rootRendered: document.querySelector('.app')?.isConnected === true,
            scriptOrigins: [...document.scripts].filter((s) => s.src).map((s) => {
                // URL#origin is "null" for schemes the URL standard does not know.
                const url = new URL(s.src);
                return `${url.protocol}//${url.host}`;
            }),
        }));
        assert.equal(page.origin, APP_ORIGIN);
        assert.equal(page.path, '/index.html');
        assert.ok(page.rootRendered);
        // The bundle that rendered the root came from the app's own scheme.
        assert.ok(page.scriptOrigins.length > 0);
        assert.deepEqual([...new Set(page.scriptOrigins)], [APP_ORIGIN]);
    });
});

test('commands answer through the bridge with values and exact failure texts', async (t) => {
    const cases = [
        { name: 'app_version', args: {}, expect: { ok: true, value: '0.1.7' } },
        { name: 'stat_files', args: { paths: [] }, expect: { ok: true, value: [] } },
        { name: 'nope_command', args: {}, expect: { ok: false, rejected: 'Command nope_command not found' } },
    ];
    await withApp(t, home, {}, async (app) => {
        for (const { name, args, expect } of cases) {
            assert.deepEqual(await app.invoke(name, args), expect, name);
        }
        const mistyped = await app.invoke('set_tray_locale', { locale: 5 });
        assert.equal(mistyped.ok, false);
        assert.equal(typeof mistyped.rejected, 'string', JSON.stringify(mistyped));
        const prefix = 'invalid args `locale` for command `set_tray_locale`: ';
        assert.ok(mistyped.rejected.startsWith(prefix), mistyped.rejected);
        assert.ok(mistyped.rejected.length > prefix.length, 'the text says what was wrong');
    });
});
