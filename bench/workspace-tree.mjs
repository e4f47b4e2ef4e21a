// How long the real program takes to show a large folder as the workspace, and whether the page
// stays responsive meanwhile.
//   node bench/workspace-tree.mjs [files] [runs]     (defaults 10000 and 3)
//
// For each run, in a fresh home with one folder of `files` empty Markdown files:
//   - open to rows: from the click on the folder in the recent list to the first tree rows drawn;
//   - longest frame gap: the longest pause between animation frames in that time, the stretch in
//     which the window could not paint;
//   - rows drawn: how many row elements the page holds (the tree draws only what is in view);
//   - filter: from typing a name into the filter to the single matching row.
// Prints each run and the medians. Nothing here is a test; nothing asserts a time.

import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { restartInChinese } from '../tests/e2e/support/workspace.mjs';
import { startFrameGaps, stopFrameGaps } from './frame-gaps.mjs';

const files = Number(process.argv[2] ?? 10_000);
const runs = Number(process.argv[3] ?? 3);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function once() {
    const home = await makeHome();
    const folder = home.path('big');
    mkdirSync(folder, { recursive: true });
    for (let n = 0; n < files; n++) writeFileSync(path.join(folder, `note-${String(n).padStart(6, '0')}.md`), '');
    const app = await launch(home);
    try {
        await app.waitForInterface();
        await restartInChinese(app, [folder]);
        const entry = await app.browser.$('.recent-folder');
        await entry.waitForDisplayed();
        // Frame gaps are recorded in the page from just before the click.
        await startFrameGaps(app);
        const started = performance.now();
        await entry.click();
        await waitFor(() => app.execute(() => document.querySelectorAll('.tree-row').length > 0), { ms: 120_000, what: 'rows' });
        const openMs = performance.now() - started;
        const gap = await stopFrameGaps(app);
        const drawn = await app.execute(() => document.querySelectorAll('.tree-row').length);
        const filterStarted = performance.now();
        await (await app.browser.$('.sidebar-search')).setValue(`note-${String(files - 1).padStart(6, '0')}`);
        await waitFor(() => app.execute(() => document.querySelectorAll('.tree-row').length === 1), { what: 'the filtered row' });
        const filterMs = performance.now() - filterStarted;
        return { openMs, gap, drawn, filterMs };
    } finally {
        await app.close();
        await home.dispose();
    }
}

const results = [];
for (let run = 1; run <= runs; run++) {
    const result = await once();
    results.push(result);
    console.log(
        `run ${run}: open to rows ${result.openMs.toFixed(0)} ms, longest frame gap ${result.gap.toFixed(0)} ms, ` +
            `rows drawn ${result.drawn}, filter ${result.filterMs.toFixed(0)} ms`,
    );
}
console.log(
    `median of ${runs} (${files} files): open to rows ${median(results.map((r) => r.openMs)).toFixed(0)} ms, ` +
        `longest frame gap ${median(results.map((r) => r.gap)).toFixed(0)} ms, filter ${median(results.map((r) => r.filterMs)).toFixed(0)} ms`,
);
