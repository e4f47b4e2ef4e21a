// Runs the end-to-end suites (tests/e2e/*.test.mjs) against the built program.
//   node tests/e2e/run.mjs            every suite
//   node tests/e2e/run.mjs boot csp   only the suites whose file name contains one of the words
// Every suite's home brings its own X display (Xvfb) and session bus, so this works on a bare
// machine as well as inside a desktop session, and suites running side by side never meet.

import { readdirSync } from 'node:fs';
import path from 'node:path';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { fileURLToPath } from 'node:url';
import { BINARY } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

const words = process.argv.slice(2);
const files = readdirSync(here)
    .filter((name) => name.endsWith('.test.mjs'))
    .filter((name) => words.length === 0 || words.some((word) => name.includes(word)))
    .sort()
    .map((name) => path.join(here, name));
if (files.length === 0) {
    console.error(`e2e: no suite matches ${words.join(' ')}`);
    process.exit(2);
}
console.log(`e2e: program ${BINARY}`);
console.log(`e2e: ${files.length} suite(s)`);

let failed = false;
// The suites that sign in through the browser all need the fixed callback port 127.0.0.1:17580, so
// they run one after another, beside the others.
const needsCallbackPort = (file) => /^(cloud-login|signin)/.test(path.basename(file));
const portSuites = files.filter(needsCallbackPort);
const otherSuites = files.filter((file) => !needsCallbackPort(file));
const groups = [
    { files: otherSuites, concurrency: portSuites.length > 0 ? 2 : 3 },
    { files: portSuites, concurrency: 1 },
].filter((group) => group.files.length > 0);
let running = groups.length;
for (const group of groups) {
    // The limit holds for a whole suite file. The browser sign-in suite waits out its listener's
    // 300 s deadline once; every other suite ends long before.
    const stream = run({ files: group.files, concurrency: group.concurrency, timeout: 420_000 });
    stream.on('test:fail', (event) => {
        // A failing hook or test anywhere fails the run; todo and skip do not reach here.
        if (!event.todo) failed = true;
    });
    stream.compose(spec).pipe(process.stdout, { end: false });
    stream.once('end', () => {
        running -= 1;
        if (running === 0) process.exitCode = failed ? 1 : 0;
    });
}
