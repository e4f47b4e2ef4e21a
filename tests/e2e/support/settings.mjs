// Settings as the program stores them: one start of the program in the home writes the changes
// into the stored record, which every later start in that home reads.

import { launch, waitFor } from '../harness.mjs';

const SETTINGS_KEY = 'zuvra-markdown-settings';

/**
 * Starts the page again with `settings` merged into the stored settings record and each of `items`
 * stored under its local-storage key as it is, then waits for the new page's interface (and, when
 * `settings.locale` names one, for that language).
 */
export async function restartPage(app, { settings = {}, items = {} } = {}) {
    await app.execute(
        (key, settings, items) => {
            const record = JSON.parse(localStorage.getItem(key) ?? 'null') ?? { state: {}, version: 1 };
            Object.assign(record.state, settings);
            localStorage.setItem(key, JSON.stringify(record));
            for (const [name, value] of Object.entries(items)) localStorage.setItem(name, JSON.stringify(value));
            window.__e2eOldPage = true;
            // After this script has answered, so the driver does not see its page go away mid-call.
            setTimeout(() => location.reload(), 0);
            return true;
        },
        SETTINGS_KEY,
        settings,
        items,
    );
    await waitFor(
        () =>
            app.execute(
                (locale) =>
                    window.__e2eOldPage === undefined &&
                    document.querySelector('.app') !== null &&
                    typeof window.__zuvra?.invoke === 'function' &&
                    (locale === null || document.documentElement.lang === locale),
                settings.locale === 'zh-CN' ? 'zh-CN' : null,
            ),
        { what: 'the page to start again' },
    );
}

/** Merges `changes` into the stored settings of `home` (a start of its own, then a clean end). */
export async function storeSettings(home, changes) {
    const app = await launch(home);
    try {
        await app.waitForInterface();
        await app.execute(
            (key, changes) => {
                const record = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":1}');
                Object.assign(record.state, changes);
                localStorage.setItem(key, JSON.stringify(record));
            },
            SETTINGS_KEY,
            changes,
        );
    } finally {
        await app.close();
    }
}
