// The workspace suites' common steps: the page started again in its source language with chosen
// recent folders, and a recent folder opened from the sidebar as a user would.

import path from 'node:path';
import { waitFor } from '../harness.mjs';
import { restartPage } from './settings.mjs';
import { handOver } from './editing.mjs';

/**
 * Starts the page again speaking its source language (whatever the machine's locale) with `folders`
 * as the recent folders and `changes` made to the stored settings.
 */
export async function restartInChinese(app, folders = [], changes = {}) {
    const entries = folders.map((folder) => ({ path: folder, name: folder.split('/').pop(), at: Date.now() }));
    await restartPage(app, {
        settings: { ...changes, locale: 'zh-CN' },
        items: { 'zuvra-markdown-recent': { state: { files: [], folders: entries }, version: 2 } },
    });
}

/** Starts the page again with `folder` as the one recent folder and opens it from the sidebar. */
export async function openFromRecent(app, folder) {
    await restartInChinese(app, [folder]);
    const entry = await app.browser.$(`.recent-folder[title="${folder}"]`);
    await entry.waitForDisplayed();
    await entry.click();
    await waitFor(() => app.execute((name) => document.querySelector('.sidebar-title')?.textContent === name, path.basename(folder)), {
        what: 'the workspace title',
    });
}

/** Clicks the item labelled `label` of the open context menu. */
export async function menuItem(app, label) {
    const item = await app.browser.$(`//div[@class="context-menu"]//button[.//span[text()="${label}"]]`);
    await item.waitForDisplayed();
    await item.click();
}

/**
 * Hands `file` over as a second launch would until a tab shows it: just after a page start the
 * listener may not be in place yet, and a repeated hand-over of an open file only activates its tab.
 */
export function openHandedOver(app, file) {
    return waitFor(
        async () => {
            await handOver(app, file);
            return app.execute((file) => [...document.querySelectorAll('.tab')].some((tab) => tab.title === file), file);
        },
        { what: `a tab of ${file}` },
    );
}
