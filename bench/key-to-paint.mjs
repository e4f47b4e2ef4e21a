// Key to paint while typing into a large document in the real program, the preview on.
//   node bench/key-to-paint.mjs [size in bytes] [keys]       (defaults 1000000, 60)
//   ZUVRA_E2E_BINARY=/path/to/zuvra-markdown picks another build, to compare two.
//
// Keys go one at a time at a typing pace (one every 120 ms) into a new paragraph near the end. For
// each key the page notes when its keydown arrived and when the next frame after it was painted (a
// task posted from the frame's callback runs once the frame is out); the difference is the key's
// latency as the user sees it. The gap monitor records the longest stall of the page's thread.
// Nothing here is a test; nothing asserts a time.

import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { makeCorpus } from '../tests/fixtures/preview/corpus.mjs';

const size = Number(process.argv[2] ?? 1_000_000);
const keys = Number(process.argv[3] ?? 60);
const home = await makeHome();
const text = `${makeCorpus(size, 1)}\nThe end.\n`;
const doc = home.file('docs/big.md', text);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const app = await launch(home, { args: [doc] });
try {
    await app.waitForInterface();
    await waitFor(() => app.execute(() => document.querySelector('.preview-scroll [data-source-line]') !== null), {
        ms: 120_000,
        what: 'the preview',
    });
    await app.browser.$('.editor-host .cm-content').click();
    for (const key of [['Control', 'End'], ['ArrowUp'], ['Home'], ['Enter'], ['Enter'], ['ArrowUp'], ['ArrowUp']]) {
        await app.browser.keys(key);
    }
    await pause(3000);
    await app.execute(() => {
        const probe = { latencies: [], maxGap: 0, last: performance.now(), running: true };
        window.__keyProbe = probe;
        const channel = new MessageChannel();
        let pending = [];
        channel.port1.onmessage = () => {
            const now = performance.now();
            for (const start of pending) probe.latencies.push(now - start);
            pending = [];
        };
        document.addEventListener(
            'keydown',
            (event) => {
                pending.push(event.timeStamp);
                requestAnimationFrame(() => channel.port2.postMessage(0));
            },
            true,
        );
        const tick = () => {
            const now = performance.now();
            probe.maxGap = Math.max(probe.maxGap, now - probe.last);
            probe.last = now;
            if (probe.running) setTimeout(tick, 0);
        };
        setTimeout(tick, 0);
        return true;
    });
    const typed = 'zqxjkv typed into the latency benchmark, one key at a time. '.repeat(4).slice(0, keys);
    for (const ch of typed) {
        await app.browser.keys(ch);
        await pause(120);
    }
    await pause(1000);
    const { latencies, maxGap } = await app.execute(() => {
        window.__keyProbe.running = false;
        return window.__keyProbe;
    });
    const sorted = [...latencies].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    console.log(`key to paint, ${(text.length / 1e6).toFixed(2)} MB, preview on, ${sorted.length} keys`);
    console.log(`  median ${at(0.5).toFixed(1)} ms   p90 ${at(0.9).toFixed(1)} ms   worst ${sorted.at(-1).toFixed(1)} ms`);
    console.log(`  longest page-thread stall while typing ${maxGap.toFixed(1)} ms`);
} finally {
    await app.close();
    await home.dispose();
}
