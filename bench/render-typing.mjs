// The preview with a 1 MB document in the real program: how long until it shows, and the longest stall
// of the page's thread while the user types with the preview open.
//   node bench/render-typing.mjs [size in bytes]     (default 1000000)
//
// Figures:
//   - open: from the interface being up with the document to the first preview block, and to the last;
//   - typing: 60 characters typed into a new paragraph near the end (WebDriver key strokes), then the time
//     until the preview shows them, and the longest gap between two runs of a 0 ms timer on the page's
//     thread over the whole time (a gap is how long some task held the thread);
//   - idle: the same gap measured for 2 s without typing, as the floor of the method.
// Nothing here is a test; nothing asserts a time.

import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { makeCorpus } from '../tests/fixtures/preview/corpus.mjs';

const size = Number(process.argv[2] ?? 1_000_000);
const home = await makeHome();
// A last paragraph marks the end: the corpus ends with reference definitions, which render nothing.
const text = `${makeCorpus(size, 1)}\nThe end.\n`;
const doc = home.file('docs/big.md', text);
const lastLine = text.trimEnd().split('\n').length;

const startGapMonitor = (app) =>
    app.execute(() => {
        const monitor = { max: 0, last: performance.now(), running: true };
        window.__gaps = monitor;
        const tick = () => {
            const now = performance.now();
            monitor.max = Math.max(monitor.max, now - monitor.last);
            monitor.last = now;
            if (monitor.running) setTimeout(tick, 0);
        };
        setTimeout(tick, 0);
        return true;
    });
const stopGapMonitor = (app) =>
    app.execute(() => {
        window.__gaps.running = false;
        return window.__gaps.max;
    });

const app = await launch(home, { args: [doc] });
try {
    await app.waitForInterface();
    const opened = Date.now();
    await waitFor(() => app.execute(() => document.querySelector('.preview-scroll [data-source-line]') !== null), {
        ms: 120_000,
        what: 'the first preview block',
    });
    const first = Date.now() - opened;
    await waitFor(
        () =>
            app.execute((lastLine) => {
                const lines = [...document.querySelectorAll('.preview-scroll [data-source-line]')].map((e) => Number(e.dataset.sourceLine));
                return lines.length > 0 && Math.max(...lines) >= lastLine - 2;
            }, lastLine),
        { ms: 120_000, what: 'the whole preview' },
    );
    const whole = Date.now() - opened;

    await startGapMonitor(app);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const idle = await stopGapMonitor(app);

    // A new paragraph before the last one ("The end."), so that blocks stand on both sides of the edit.
    await app.browser.$('.editor-host .cm-content').click();
    await app.browser.keys(['Control', 'End']);
    await app.browser.keys(['ArrowUp']);
    await app.browser.keys(['Home']);
    await app.browser.keys(['Enter']);
    await app.browser.keys(['Enter']);
    await app.browser.keys(['ArrowUp']);
    await app.browser.keys(['ArrowUp']);
    await new Promise((resolve) => setTimeout(resolve, 1500));

    await startGapMonitor(app);
    const marker = 'zqxjkv';
    const typed = `${marker} typed into the preview benchmark.`.padEnd(60, '.');
    const typingStart = Date.now();
    for (const ch of typed) await app.browser.keys(ch);
    const typingDone = Date.now();
    // Only the paragraph before the last one is read: reading the whole page's text would itself hold
    // the thread for a long while.
    await waitFor(
        () =>
            app.execute((typed) => {
                const page = document.querySelector('.preview-scroll > div');
                return page?.lastElementChild?.previousElementSibling?.textContent === typed;
            }, typed),
        { ms: 60_000, what: 'the typed text in the preview' },
    );
    const shown = Date.now() - typingDone;
    const renderMs = await app.execute(() => document.querySelector('.preview-meta')?.textContent ?? '');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const typing = await stopGapMonitor(app);

    console.log(`preview with a ${(text.length / 1e6).toFixed(2)} MB document (${lastLine} lines)`);
    console.log(`  open: first block shown           ${first} ms`);
    console.log(`  open: whole preview shown         ${whole} ms`);
    console.log(`  typing: ${typed.length} keys took            ${typingDone - typingStart} ms`);
    console.log(`  typing: preview shows them after  ${shown} ms (render delay 320 ms included)`);
    console.log(`  typing: last render in the worker ${renderMs}`);
    console.log(`  longest page-thread gap, typing   ${typing.toFixed(1)} ms`);
    console.log(`  longest page-thread gap, idle     ${idle.toFixed(1)} ms`);
} finally {
    await app.close();
    await home.dispose();
}
