// Shared steps of the session suites (watcher, recovery, quit confirmation, hand-over).

import { waitFor, withApp } from '../harness.mjs';

const SETTINGS_KEY = 'zuvra-markdown-settings';
export const SESSION_KEY = 'zuvra-markdown-session';

/**
 * Changes settings of `home` before the next start (the locale "zh-CN" is the language the suites
 * compare texts in). The start it takes leaves the session snapshot as it was.
 */
export async function changeSettings(t, home, settings) {
    await withApp(t, home, {}, (app) =>
        app.execute(
            (key, settings) => {
                const stored = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":1}');
                Object.assign(stored.state, settings);
                localStorage.setItem(key, JSON.stringify(stored));
                return true;
            },
            SETTINGS_KEY,
            settings,
        ),
    );
}

/** Sets the interface language of `home` to Simplified Chinese, the texts the suites compare with. */
export const speakChinese = (t, home) => changeSettings(t, home, { locale: 'zh-CN' });

/** Clicks the button of the dialog `selector` that reads `label`; false when there is none. */
export const clickButton = (app, selector, label) =>
    app.execute(
        (selector, label) => {
            const button = [...document.querySelectorAll(`${selector} button`)].find((b) => b.textContent === label);
            button?.click();
            return Boolean(button);
        },
        selector,
        label,
    );

/** Waits until `probe` answers something other than null, undefined or false, and answers it. */
export const waitForValue = (probe, options) => waitFor(async () => (await probe()) ?? false, options);

/** The stored session snapshot, parsed, or null. */
export const storedSnapshot = (app) =>
    app.execute((key) => JSON.parse(localStorage.getItem(key) ?? 'null'), SESSION_KEY);

/** Whether the dialog `selector` is shown. */
export const shown = (app, selector) => app.execute((selector) => document.querySelector(selector) !== null, selector);

/** Waits until the stored snapshot satisfies `test`, and answers it. */
export const waitForSnapshot = (app, test, what = 'the session snapshot') =>
    waitFor(async () => {
        const snapshot = await storedSnapshot(app);
        return snapshot && test(snapshot) ? snapshot : false;
    }, { what });

/** Starts a new untitled document from the empty editor and types `text` into it. */
export async function typeUntitled(app, text) {
    await waitFor(() => app.execute(() => document.querySelector('.editor-empty .primary-btn') !== null), { what: 'the empty editor' });
    await app.execute(() => {
        document.querySelector('.editor-empty .primary-btn').click();
        return true;
    });
    await waitFor(() => app.execute(() => document.querySelector('.editor-host .cm-content') !== null), { what: 'the new document' });
    await app.browser.$('.editor-host .cm-content').click();
    await app.browser.keys(text);
}
