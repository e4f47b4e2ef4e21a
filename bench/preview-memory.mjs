// Memory and latency of the preview in the real program, under Xvfb through WebKitWebDriver:
//   node bench/preview-memory.mjs [sizes in MB, default 1 10]
// For each size, a document shaped like real ones (tests/fixtures/preview/corpus.mjs) is opened with the
// preview on (split view), and the figures are:
//   - outline: from the interface being ready to the outline listing the document's headings;
//   - USS: the private memory (Private_Clean + Private_Dirty of /proc/<pid>/smaps_rollup) of the program
//     and every process below it, and of its web processes alone, once the preview has settled;
//   - key to preview: from a key press in the editor (the page's own keydown) to the preview's page
//     changing, the median of a few presses; then the USS of the tree again.
// Nothing here is a test; nothing asserts a figure.

import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { makeCorpus } from '../tests/fixtures/preview/corpus.mjs';
import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { focusEditor, press } from '../tests/e2e/support/editing.mjs';

const sizes = (process.argv.slice(2).length ? process.argv.slice(2) : ['1', '10']).map(Number);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The pid and its descendants, with their command names. */
function tree(root) {
    const children = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            if (!children.has(parent)) children.set(parent, []);
            children.get(parent).push(Number(entry));
        } catch {
            // gone meanwhile
        }
    }
    const out = [];
    const walk = (pid) => {
        let name = '?';
        try {
            name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
        } catch {
            return;
        }
        out.push({ pid, name });
        for (const child of children.get(pid) ?? []) walk(child);
    };
    walk(root);
    return out;
}

function ussKiB(pid) {
    try {
        const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
        const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
        return field('Private_Clean') + field('Private_Dirty');
    } catch {
        return 0;
    }
}

const mib = (kib) => (kib / 1024).toFixed(0);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = await makeHome();
try {
    for (const size of sizes) {
        const doc = home.path('docs', `corpus-${size}mb.md`);
        const { mkdirSync } = await import('node:fs');
        mkdirSync(home.path('docs'), { recursive: true });
        writeFileSync(doc, makeCorpus(size * 1_000_000, 7));
        const app = await launch(home, { args: [doc] });
        try {
            await app.waitForInterface();
            const ready = Date.now();
            await waitFor(() => app.execute(() => document.querySelectorAll('.outline-item').length > 0), { ms: 120_000, what: 'the outline' });
            const outlineMs = Date.now() - ready;
            await waitFor(() => app.execute(() => document.querySelector('.preview-scroll h1, .preview-scroll h2') !== null), {
                ms: 120_000,
                what: 'the preview',
            });
            // Let the whole render arrive and the page settle.
            await sleep(size >= 5 ? 40_000 : 8_000);
            const processes = tree(app.pid);
            const total = processes.reduce((sum, p) => sum + ussKiB(p.pid), 0);
            const web = processes.filter((p) => /^WebKitWeb/i.test(p.name)).reduce((sum, p) => sum + ussKiB(p.pid), 0);

            await focusEditor(app);
            const delays = [];
            for (let i = 0; i < 5; i++) {
                await app.execute(() => {
                    window.__keyAt = 0;
                    window.__changedAt = 0;
                    const scroller = document.querySelector('.preview-scroll');
                    document.addEventListener('keydown', () => (window.__keyAt ||= performance.now()), { capture: true, once: true });
                    const observer = new MutationObserver(() => {
                        if (window.__keyAt && !window.__changedAt) {
                            window.__changedAt = performance.now();
                            observer.disconnect();
                        }
                    });
                    observer.observe(scroller, { childList: true, subtree: true, characterData: true });
                    return true;
                });
                await press(app, 'x');
                const delay = await waitFor(
                    () => app.execute(() => (window.__changedAt ? window.__changedAt - window.__keyAt : undefined)),
                    { ms: 30_000, what: 'the preview to change' },
                );
                delays.push(delay);
                await sleep(1_500);
            }
            await sleep(5_000);
            const typed = tree(app.pid).reduce((sum, p) => sum + ussKiB(p.pid), 0);
            console.log(
                `${size} MB: outline ${outlineMs} ms; USS tree ${mib(total)} MiB, web processes ${mib(web)} MiB; ` +
                    `key to preview ${median(delays).toFixed(0)} ms (${delays.map((d) => d.toFixed(0)).join(', ')}); ` +
                    `USS tree after the key presses ${mib(typed)} MiB`,
            );
        } finally {
            await app.close();
        }
    }
} finally {
    home.dispose();
}
