// The theme follows the desktop: with the setting "system", the light/dark preference that the desktop
// publishes through its settings portal reaches the page's data-theme live, and the design tokens switch
// with it. The portal is a stand-in on the suite's private session bus.

import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { ColorScheme, startSettingsPortal } from './support/portal.mjs';

let home;
let portal;
before(async () => {
    home = await makeHome();
});
afterEach(() => {
    portal?.stop();
    portal = undefined;
});
after(() => home?.dispose());

/** What the page shows: the theme attributes, the system query, and colours the tokens resolve to. */
function themeFacts(app) {
    return app.execute(() => {
        const probe = (className) => {
            const span = document.createElement('span');
            span.className = className;
            document.body.append(span);
            const { color } = getComputedStyle(span);
            span.remove();
            return color;
        };
        return {
            html: document.documentElement.getAttribute('data-theme'),
            app: document.querySelector('.app')?.getAttribute('data-theme') ?? null,
            systemDark: matchMedia('(prefers-color-scheme: dark)').matches,
            background: getComputedStyle(document.body).backgroundColor,
            keyword: probe('hljs-keyword'),
            doctag: probe('hljs-doctag'),
        };
    });
}

const LIGHT = { background: 'rgb(255, 255, 255)', keyword: 'rgb(194, 24, 91)', doctag: 'rgb(194, 24, 91)' };
const DARK = { background: 'rgb(28, 28, 30)', keyword: 'rgb(255, 123, 156)', doctag: 'rgb(194, 24, 91)' };

/**
 * Waits until both theme attributes carry `theme` and the page background has finished its fade to
 * that theme's colour, then answers the facts.
 */
async function settlesOn(app, theme) {
    const { background } = theme === 'dark' ? DARK : LIGHT;
    return waitFor(
        async () => {
            const facts = await themeFacts(app);
            return facts.html === theme && facts.app === theme && facts.background === background ? facts : undefined;
        },
        { what: `data-theme "${theme}" on html and .app` },
    );
}

test('with theme "system" the page follows the desktop preference without a restart', async (t) => {
    portal = await startSettingsPortal(home.env.DBUS_SESSION_BUS_ADDRESS, ColorScheme.preferDark);
    const { output } = await withApp(t, home, {}, async (app) => {
        // A fresh home: the setting is its default, "system".
        assert.deepEqual(await settlesOn(app, 'dark'), { html: 'dark', app: 'dark', systemDark: true, ...DARK });

        portal.setColorScheme(ColorScheme.preferLight);
        assert.deepEqual(await settlesOn(app, 'light'), { html: 'light', app: 'light', systemDark: false, ...LIGHT });

        portal.setColorScheme(ColorScheme.preferDark);
        await settlesOn(app, 'dark');

        // "No preference" hands the choice back to GTK's own setting, which is light here.
        portal.setColorScheme(ColorScheme.noPreference);
        await settlesOn(app, 'light');
    });
    assert.doesNotMatch(output, /CRITICAL|GLib-GObject-WARNING/);
});

test('a stored explicit theme ignores the desktop preference', async (t) => {
    portal = await startSettingsPortal(home.env.DBUS_SESSION_BUS_ADDRESS, ColorScheme.preferDark);
    await withApp(t, home, {}, async (app) => {
        await settlesOn(app, 'dark');
        await app.execute(() => {
            const stored = JSON.parse(localStorage.getItem('zuvra-markdown-settings') ?? '{"state":{},"version":1}');
            stored.state.themeMode = 'light';
            localStorage.setItem('zuvra-markdown-settings', JSON.stringify(stored));
            location.reload();
        });
        await app.waitForInterface();
        const facts = await settlesOn(app, 'light');
        assert.equal(facts.systemDark, true, 'the desktop still prefers dark');
        assert.equal(facts.background, LIGHT.background);

        portal.setColorScheme(ColorScheme.preferLight);
        await waitFor(async () => (await themeFacts(app)).systemDark === false, { what: 'the desktop to switch' });
        portal.setColorScheme(ColorScheme.preferDark);
        await waitFor(async () => (await themeFacts(app)).systemDark === true, { what: 'the desktop to switch back' });
        assert.equal((await themeFacts(app)).html, 'light');
    });
});

test('the editor font stack lands on a monospaced face', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const widths = await app.execute(() => {
            const family = getComputedStyle(document.documentElement).getPropertyValue('--editor-font-family');
            const context = document.createElement('canvas').getContext('2d');
            context.font = `16px ${family}`;
            return ['iiiiiiiiii', 'MMMMMMMMMM', '0123456789'].map((text) => context.measureText(text).width);
        });
        assert.equal(new Set(widths).size, 1, `widths of narrow, wide and digit runs: ${widths}`);
    });
});
