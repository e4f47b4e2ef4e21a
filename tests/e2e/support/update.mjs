// What the update suites meet outside the program: the stand-in of the cloud services
// (tests/standin/standin.py, whose release service publishes the release the tests choose) and a
// browser that records each address it is started with and loads it; and the steps a user takes
// in the interface: a command from the menu bar, a button of a dialog, both by real clicks.

import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { waitFor } from '../harness.mjs';
import { clickUntil, screenPointOf } from './pointer.mjs';
import { PYTHON, registerBrowser, startStandin } from './standin.mjs';

export const VERSION_PATH = '/api/v1/app/version';

/**
 * Starts the stand-in on a free port of 127.0.0.1 and points the home's program at it. Answers
 * its `api` base and its controls, with `publish(release)` (null: the stand-in's own, this version).
 */
export async function startCloudStandin(home) {
    const standin = await startStandin();
    home.env.ZUVRA_CLOUD_API_BASE = standin.api;
    return { ...standin, publish: (release) => standin.options({ release }) };
}

/**
 * Makes a recording browser the home's program for http and https addresses: it notes each
 * address and then loads it. Answers `opened()`, the addresses so far.
 */
export function installRecordingBrowser(home) {
    const dir = path.join(home.root, 'browser');
    mkdirSync(dir, { recursive: true });
    const log = path.join(dir, 'opened.txt');
    const script = path.join(dir, 'browser.sh');
    writeFileSync(
        script,
        `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n` +
            `exec ${PYTHON} -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10).read()' "$1"\n`,
        { mode: 0o755 },
    );
    registerBrowser(home, 'browser', `${script} %u`);
    return { opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

/** A selector of the button inside `scope` that reads `label`; throws when there is none. */
async function buttonIn(app, scope, label) {
    const index = await app.execute(
        (scope, label) => [...document.querySelectorAll(`${scope} button`)].findIndex((b) => b.textContent === label),
        scope,
        label,
    );
    if (index < 0) throw new Error(`no button "${label}" in ${scope}`);
    return `${scope} button:nth-of-type(${index + 1})`;
}

/** Clicks the button of `scope` reading `label`, again when `probe` does not see its effect. */
export async function clickButtonIn(app, mouse, scope, label, probe) {
    await clickUntil(app, mouse, await buttonIn(app, scope, label), probe, `the effect of "${label}"`);
}

/** Runs the command titled `title` from the menu `menu` of the menu bar. */
export async function runFromMenu(app, mouse, menu, title, probe) {
    const index = await app.execute(
        (menu) => [...document.querySelectorAll('.menu-button')].findIndex((b) => b.textContent === menu),
        menu,
    );
    if (index < 0) throw new Error(`no menu ${menu}`);
    await clickUntil(
        app,
        mouse,
        `.menu:nth-child(${index + 1}) .menu-button`,
        () => app.execute(() => document.querySelector('.menu-popup') !== null),
        `the ${menu} menu`,
    );
    const entry = await app.execute(
        (title) =>
            [...document.querySelectorAll('.menu-popup .menu-entry')].findIndex(
                (e) => e.querySelector('.menu-title').textContent === title,
            ),
        title,
    );
    if (entry < 0) throw new Error(`no entry ${title} in the ${menu} menu`);
    mouse.click(await screenPointOf(app, `.menu-popup .menu-entry:nth-child(${entry + 1})`));
    await waitFor(probe, { what: `the effect of ${title}` });
}

/** What the update dialog shows, or false while there is none. */
export const updateDialog = (app) =>
    app.execute(() => {
        const box = document.querySelector('.update-dialog');
        if (!box) return false;
        const text = (selector) => box.querySelector(selector)?.textContent ?? null;
        return {
            versions: [text('.update-ver.old'), text('.update-ver.new')],
            warning: text('.update-warn'),
            notes: [...box.querySelectorAll('.update-notes li')].map((li) => li.textContent),
            noNotes: text('.update-no-notes'),
            hint: text('.update-hint'),
            error: text('.upgrade-hint.err'),
            buttons: [...box.querySelectorAll('.update-actions button')].map((b) => [b.textContent, b.className]),
        };
    });

/** The status bar's update badge: its text and tooltip, or null. */
export const updateBadge = (app) =>
    app.execute(() => {
        const badge = document.querySelector('.statusbar-update');
        return badge ? [badge.textContent, badge.title] : null;
    });
