// The stand-in of the cloud and sign-in services (tests/standin/standin.py) on 127.0.0.1, and the
// desktop settings that make a stand-in browser the home's program for web addresses.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { GaveUp, waitFor } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PYTHON = '/usr/bin/python3';
const STANDIN = path.resolve(here, '../../standin/standin.py');

/**
 * Starts the stand-in on a free port of 127.0.0.1. Answers its `origin` and `api` base and its
 * controls: `reset()`, `options(o)`, `set(path, switches)`, `clear(path)`, `log()`,
 * `requestsTo(path)`; `stop()` ends it.
 */
export async function startStandin({ clientId } = {}) {
    const args = [STANDIN, ...(clientId ? ['--client-id', clientId] : [])];
    const child = spawn(PYTHON, args, { stdio: ['ignore', 'pipe', 'pipe'] });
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
        { what: 'the stand-in of the services' },
    );
    const origin = `http://127.0.0.1:${ports[0]}`;
    const control = async (what, body = {}) => {
        const answer = await fetch(`${origin}/_standin/${what}`, { method: 'POST', body: JSON.stringify(body) });
        if (!answer.ok) throw new Error(`stand-in ${what}: ${answer.status}`);
        return answer.json();
    };
    return {
        origin,
        api: `${origin}/api`,
        reset: () => control('reset'),
        options: (options) => control('options', options),
        set: (target, switches) => control('switch', { path: target, ...switches }),
        clear: (target) => control('switch', { path: target, clear: true }),
        log: () => control('log'),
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
 * Starts the stand-in and points the program of `home` at it for sign-in and documents, as the
 * client `clientId`.
 */
export async function startStandinFor(home, clientId) {
    const standin = await startStandin({ clientId });
    pointAtStandin(home, standin, clientId);
    return standin;
}

/** Points the program of `home` at a running stand-in for sign-in and documents. */
export function pointAtStandin(home, standin, clientId) {
    home.env.ZUVRA_SSO_ORIGIN = standin.origin;
    home.env.ZUVRA_CLOUD_API_BASE = standin.api;
    home.env.ZUVRA_OAUTH_CLIENT_ID = clientId;
}

/** Where the program of `home` keeps its sign-in session. */
export const sessionFileOf = (home) => path.join(home.env.XDG_DATA_HOME, 'com.zuvra.markdown', 'cloud', 'session.json');

/** Makes `exec` (a desktop-entry command line, "%u" for the address) the home's browser. */
export function registerBrowser(home, name, exec) {
    const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    const types = ['x-scheme-handler/http', 'x-scheme-handler/https'];
    writeFileSync(
        path.join(apps, 'zuvra-e2e-browser.desktop'),
        ['[Desktop Entry]', 'Type=Application', `Name=${name}`, `Exec=${exec}`, `MimeType=${types.join(';')};`, 'NoDisplay=true', ''].join('\n'),
    );
    writeFileSync(
        path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
        ['[Default Applications]', ...types.map((type) => `${type}=zuvra-e2e-browser.desktop`), ''].join('\n'),
    );
}
