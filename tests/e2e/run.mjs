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
// The limit holds for a whole suite file. The browser sign-in suite waits out its listener's 300 s
// deadline once; every other suite ends long before.
const stream = run({ files, concurrency: 3, timeout: 420_000 });
stream.on('test:fail', (event) => {
    // A failing hook or test anywhere fails the run; todo and skip do not reach here.
    if (!event.todo) failed = true;
});
stream.compose(spec).pipe(process.stdout);
stream.once('end', () => {
    process.exitCode = failed ? 1 : 0;
});
