// Driving the settings dialog as the user does, for the suites that change settings through it.

import assert from 'node:assert/strict';
import { waitFor } from '../harness.mjs';

/** Opens the dialog with its key and answers once it is on screen, in Simplified Chinese. */
export async function openSettings(app) {
    await app.browser.keys(['Control', ',']);
    await waitFor(() => app.execute(() => document.querySelector('.settings-dialog') !== null), { what: 'the settings dialog' });
    const select = await app.browser.$('.settings-dialog select');
    await select.selectByAttribute('value', 'zh-CN');
    await waitFor(() => app.execute(() => document.querySelector('.settings-dialog .dialog-title')?.textContent === '设置'), {
        what: 'the dialog in Simplified Chinese',
    });
}

/** Clicks, as the user does, the button `text` (the switch for null) of the row whose label starts with `label`. */
export async function clickIn(app, label, text) {
    const found = await app.execute(
        (label, text) => {
            const row = [...document.querySelectorAll('.settings-dialog .field')].find((field) =>
                field.querySelector('.field-label > div')?.textContent.startsWith(label),
            );
            const buttons = [...(row?.querySelectorAll(text === null ? '.switch' : 'button') ?? [])];
            const button = buttons.find((b) => text === null || b.textContent === text);
            if (!button) return `no button ${text} in the row ${label}`;
            document.querySelector('[data-e2e-click]')?.removeAttribute('data-e2e-click');
            button.setAttribute('data-e2e-click', '');
            button.scrollIntoView({ block: 'center' });
            return true;
        },
        label,
        text,
    );
    assert.equal(found, true);
    await (await app.browser.$('[data-e2e-click]')).click();
}
