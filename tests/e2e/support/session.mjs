// Shared steps of the session suites (watcher, recovery, quit confirmation, hand-over).

import { waitFor, withApp } from '../harness.mjs';

const SETTINGS_KEY = 'zuvra-markdown-settings';
export const SESSION_KEY = 'zuvra-markdown-session';

/** Sets the interface language of `home` to Simplified Chinese, the texts the suites compare with. */
export async function speakChinese(t, home) {
    await withApp(t, home, {}, (app) =>
        app.execute((key) => {
            const stored = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":1}');
            stored.state.locale = 'zh-CN';
            localStorage.setItem(key, JSON.stringify(stored));
            return true;
        }, SETTINGS_KEY),
    );
}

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
