// Typing into the program's editor and reading back what it holds. The editor's text is read from the
// document file, which autosave writes: that is what the user keeps.

import { readFileSync } from 'node:fs';
import { waitFor } from '../harness.mjs';

/** Clicks into the editor and waits until it holds the keyboard focus. */
export async function focusEditor(app) {
    const content = await app.browser.$('.cm-content');
    await content.waitForExist({ timeout: 15_000 });
    await content.click();
    await waitFor(() => app.execute(() => document.activeElement?.classList.contains('cm-content')), {
        what: 'the editor to take the focus',
    });
}

/** The file's text once autosave has written something that `done` accepts. */
export function savedText(path, done, what) {
    return waitFor(
        () => {
            const text = readFileSync(path, 'utf8');
            return done(text) ? text : undefined;
        },
        { ms: 20_000, what },
    );
}
