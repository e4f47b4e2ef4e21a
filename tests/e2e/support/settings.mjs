// Settings as the program stores them: one start of the program in the home writes the changes
// into the stored record, which every later start in that home reads.

import { launch } from '../harness.mjs';

const SETTINGS_KEY = 'zuvra-markdown-settings';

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
