// What a browser sign-in meets outside the program: the stand-in of the sign-in service
// (tests/standin/standin.py) on 127.0.0.1, and a stand-in browser (browser.py) that the home's
// desktop settings make the program for http and https addresses.

import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PYTHON, registerBrowser } from './standin.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

/**
 * Makes browser.py the home's program for http and https addresses (a desktop entry and
 * mimeapps.list in its XDG folders). Answers `visits()`, the addresses it was started with and
 * the pages it loaded, and `mode(m)`, "follow" or "ignore" for its next starts.
 */
export function installStandinBrowser(home) {
    const dir = path.join(home.root, 'standin-browser');
    mkdirSync(dir, { recursive: true });
    registerBrowser(home, 'stand-in browser', `${PYTHON} "${path.join(here, 'browser.py')}" "${dir}" %u`);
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

export { startStandin } from './standin.mjs';
