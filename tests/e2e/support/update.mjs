// What the update suites meet outside the program: the stand-in of the cloud services
// (tests/standin/standin.py, whose release service publishes the release the tests choose) and a
// browser that records each address it is started with and loads it; and the steps a user takes
// in the interface: a command from the menu bar, a button of a dialog, both by real clicks.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { GaveUp, waitFor } from '../harness.mjs';
import { clickUntil, screenPointOf } from './pointer.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = '/usr/bin/python3';
const STANDIN = path.resolve(here, '../../standin/standin.py');

export const VERSION_PATH = '/api/v1/app/version';

/**
 * Starts the stand-in on a free port of 127.0.0.1 and points the home's program at it. Answers
 * its `api` base and its controls: `publish(release)` (null: the stand-in's own, this version),
 * `set(path, switches)`, `clear(path)`, `reset()`, `requestsTo(path)`; `stop()` ends it.
 */
export async function startCloudStandin(home) {
    const child = spawn(PYTHON, [STANDIN], { stdio: ['ignore', 'pipe', 'pipe'] });
    let printed = '';
    let errors = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => (printed += chunk));
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => (errors += chunk));
    const { ports } = await waitFor(
        () => {
            if (child.exitCode !== null) throw new GaveUp(`the stand-in exited:\n${errors}`);
            return printed.includes('\n') && JSON.parse(printed.slice(0, printed.indexOf('\n')));
        },
        { what: 'the stand-in of the cloud services' },
    );
    const origin = `http://127.0.0.1:${ports[0]}`;
    const control = async (what, body = {}) => {
        const answer = await fetch(`${origin}/_standin/${what}`, { method: 'POST', body: JSON.stringify(body) });
        if (!answer.ok) throw new Error(`stand-in ${what}: ${answer.status}`);
        return answer.json();
    };
    home.env.ZUVRA_CLOUD_API_BASE = `${origin}/api`;
    return {
        api: `${origin}/api`,
        reset: () => control('reset'),
        publish: (release) => control('options', { release }),
        set: (target, switches) => control('switch', { path: target, ...switches }),
        clear: (target) => control('switch', { path: target, clear: true }),
        requestsTo: async (wanted) => (await control('log')).filter((request) => request.path === wanted),
        async stop() {
            if (child.exitCode !== null || child.signalCode !== null) return;
            const gone = once(child, 'exit');
            child.kill('SIGTERM');
            await gone;
        },
    };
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
    const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    const types = ['x-scheme-handler/http', 'x-scheme-handler/https'];
    writeFileSync(
        path.join(apps, 'zuvra-e2e-browser.desktop'),
        ['[Desktop Entry]', 'Type=Application', 'Name=browser', `Exec=${script} %u`, `MimeType=${types.join(';')};`, 'NoDisplay=true', ''].join('\n'),
    );
    writeFileSync(
        path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
        ['[Default Applications]', ...types.map((type) => `${type}=zuvra-e2e-browser.desktop`), ''].join('\n'),
    );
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
