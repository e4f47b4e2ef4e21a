// Typing into the editor and waiting for what the program writes, for the document suites.

import { readFileSync, statSync } from 'node:fs';
import { waitFor } from '../harness.mjs';
import { restartPage } from './settings.mjs';

/** Waits until the editor shows a document, and puts the keyboard focus in it. */
export async function focusEditor(app, { text } = {}) {
    await waitFor(
        () =>
            app.execute(
                (text) => {
                    const content = document.querySelector('.editor-host .cm-content');
                    if (!content || document.querySelector('.editor-empty')) return false;
                    return text === null || content.textContent.includes(text);
                },
                text ?? null,
            ),
        { what: `the editor to show ${text ?? 'a document'}` },
    );
    await discardRecoveryOffer(app);
    await app.browser.$('.editor-host .cm-content').click();
}

/**
 * Answers a crash-recovery offer with "discard", when one is shown. A test that ends with unsaved
 * text leaves it to the next start in the same home; the tests after it start afresh.
 */
export function discardRecoveryOffer(app) {
    return app.execute(() => {
        const discard = document.querySelector('.recovery-dialog .dialog-actions .btn:not(.primary)');
        discard?.click();
        return discard !== null;
    });
}

/** Presses keys; a list holding "Control" or "Shift" presses them together, then releases all. */
export async function press(app, keys) {
    await app.browser.keys(keys);
}

/** Moves the cursor to the end of the document and types `text` there. */
export async function typeAtEnd(app, text) {
    await press(app, ['Control', 'End']);
    await press(app, text);
}

/** Opens `path` as a second launch would hand it over. */
export function handOver(app, path) {
    return app.execute((path) => {
        window.__zuvra.emit('open-file', path);
        return true;
    }, path);
}

export const bytesOf = (path) => [...readFileSync(path)];

/** The modification time in nanoseconds, or null while there is no file. */
export function mtimeOf(path) {
    try {
        return statSync(path, { bigint: true }).mtimeNs;
    } catch {
        return null;
    }
}

/** The text of the interface's transient notice, or null. */
export const noticeText = (app) => app.execute(() => document.querySelector('.cloud-toast')?.textContent ?? null);

/**
 * Restarts the page with the interface in its source language (the texts the suites compare against)
 * and with `settings` changed, as the settings store keeps them. The command-line file opens again.
 */
export const restartInSourceLanguage = (app, settings = {}) =>
    restartPage(app, { settings: { locale: 'zh-CN', ...settings } });
