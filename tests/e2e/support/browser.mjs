// What a browser sign-in meets outside the program: the stand-in of the sign-in service
// (tests/standin/standin.py) on 127.0.0.1, and a stand-in browser (browser.py) that the home's
// desktop settings make the program for http and https addresses.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { GaveUp, waitFor } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = '/usr/bin/python3';
const STANDIN = path.resolve(here, '../../standin/standin.py');

/**
 * Makes browser.py the home's program for http and https addresses (a desktop entry and
 * mimeapps.list in its XDG folders). Answers `visits()`, the addresses it was started with and
 * the pages it loaded, and `mode(m)`, "follow" or "ignore" for its next starts.
 */
export function installStandinBrowser(home) {
    const dir = path.join(home.root, 'standin-browser');
    mkdirSync(dir, { recursive: true });
    const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    const types = ['x-scheme-handler/http', 'x-scheme-handler/https'];
    writeFileSync(
        path.join(apps, 'zuvra-e2e-browser.desktop'),
        [
            '[Desktop Entry]',
            'Type=Application',
            'Name=stand-in browser',
            `Exec=${PYTHON} "${path.join(here, 'browser.py')}" "${dir}" %u`,
            `MimeType=${types.join(';')};`,
            'NoDisplay=true',
            '',
        ].join('\n'),
    );
    writeFileSync(
        path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
        ['[Default Applications]', ...types.map((type) => `${type}=zuvra-e2e-browser.desktop`), ''].join('\n'),
    );
    const visitsFile = path.join(dir, 'visits.jsonl');
    return {
        visits: () =>
            existsSync(visitsFile)
                ? readFileSync(visitsFile, 'utf8')
                      .split('\n')
                      .filter(Boolean)
                      .map((line) => JSON.parse(line))
                : [],
        mode: (mode) => writeFileSync(path.join(dir, 'mode'), mode),
    };
}

/**
 * Starts the stand-in of the sign-in service on a free port of 127.0.0.1. Answers its `origin`
 * and its controls: `reset()`, `options(o)`, `log()` and `requestsTo(path)`; `stop()` ends it.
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
        { what: 'the stand-in of the sign-in service' },
    );
    const origin = `http://127.0.0.1:${ports[0]}`;
    const control = async (what, body = {}) => {
        const answer = await fetch(`${origin}/_standin/${what}`, { method: 'POST', body: JSON.stringify(body) });
        if (!answer.ok) throw new Error(`stand-in ${what}: ${answer.status}`);
        return answer.json();
    };
    return {
        origin,
        reset: () => control('reset'),
        options: (options) => control('options', options),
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
