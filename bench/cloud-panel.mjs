// How the real program's cloud panel copes with a very long listing, against the stand-in of the
// services answering the listing with `docs` documents in 100 folders.
//   node bench/cloud-panel.mjs [docs] [runs]     (defaults 100000 and 3)
//
// For each run, in a fresh signed-in home:
//   - open to rows: from the click on the section's header to the first rows drawn;
//   - longest frame gap while opening: the longest pause between animation frames from the click
//     to 3 s after the first rows (the listing asked again on opening lands meanwhile), the longest
//     stretch in which the window could not paint (the longest task);
//   - longest frame gap while scrolling: the same while the sidebar is scrolled from the top of the
//     list to its end in 40 steps, one frame each;
//   - rows drawn: how many row elements the page holds at the end;
//   - web process memory: the resident size of the web process after scrolling.
// Prints each run and the medians. Nothing here is a test; nothing asserts a time.

import { execFileSync } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { restartInSourceLanguage } from '../tests/e2e/support/editing.mjs';
import { pointAtStandin, startStandin } from '../tests/e2e/support/standin.mjs';

const count = Number(process.argv[2] ?? 100_000);
const runs = Number(process.argv[3] ?? 3);
const CLIENT_ID = 'zm_benchCloudPanelClient01';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const listing = Array.from({ length: count }, (_, n) => {
    const rel = `folder ${String(n % 100).padStart(2, '0')}/note ${n}.md`;
    return {
        doc_key: n.toString(16).padStart(32, '0'),
        title: `note ${n}`,
        rel_path: rel,
        rev: 1,
        size_bytes: 10,
        content_sha: 'a'.repeat(64),
        updated_at: '2026-01-01T00:00:00Z',
    };
});

/** Resident memory of the web processes started for `home`, in MiB. */
function webProcessMiB(home) {
    try {
        const lines = execFileSync('ps', ['-eo', 'rss=,args='], { encoding: 'utf8' }).split('\n');
        const rss = lines.filter((line) => line.includes('WebKitWebProcess')).map((line) => Number(line.trim().split(/\s+/)[0]));
        return Math.max(0, ...rss) / 1024;
    } catch {
        return NaN;
    }
}

async function startGaps(app) {
    await app.execute(() => {
        window.__gaps = { last: performance.now(), longest: 0, stop: false };
        const tick = (now) => {
            const gaps = window.__gaps;
            gaps.longest = Math.max(gaps.longest, now - gaps.last);
            gaps.last = now;
            if (!gaps.stop) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
    });
}

const stopGaps = (app) =>
    app.execute(() => {
        window.__gaps.stop = true;
        return window.__gaps.longest;
    });

async function once(standin) {
    const home = await makeHome();
    pointAtStandin(home, standin, CLIENT_ID);
    const app = await launch(home);
    try {
        await app.waitForInterface();
        const signIn = await app.invoke('cloud_sso_login_password', { account: 'tester@example.com', password: 'correct horse' });
        if (!signIn.ok) throw new Error(JSON.stringify(signIn));
        await standin.set('/api/v1/docs', { body: listing });
        await restartInSourceLanguage(app);
        await waitFor(
            () => app.execute((count) => document.querySelector('.cloud-folder-head .name')?.textContent.endsWith(`(${count})`), count),
            { ms: 300_000, what: 'the listing' },
        );
        await startGaps(app);
        const started = performance.now();
        await app.browser.$('.cloud-folder-head').click();
        await waitFor(() => app.execute(() => document.querySelectorAll('.cloud-folder-item').length > 0), { ms: 300_000, what: 'rows' });
        const openMs = performance.now() - started;
        // Opening also lists the documents again; its answer lands a little later.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        const openGap = await stopGaps(app);

        await startGaps(app);
        await app.executeAsync((done) => {
            const box = document.querySelector('.file-tree');
            let step = 0;
            const next = () => {
                box.scrollTop = (box.scrollHeight * step) / 40;
                if (++step > 40) done();
                else requestAnimationFrame(next);
            };
            next();
        });
        const scrollGap = await stopGaps(app);
        const drawn = await app.execute(() => document.querySelectorAll('.cloud-folder-item, .cloud-folder-group').length);
        return { openMs, openGap, scrollGap, drawn, memory: webProcessMiB(home) };
    } finally {
        await standin.clear('/api/v1/docs');
        await app.close();
        await home.dispose();
    }
}

const standin = await startStandin({ clientId: CLIENT_ID });
const results = [];
try {
    for (let run = 1; run <= runs; run++) {
        const result = await once(standin);
        results.push(result);
        console.log(
            `run ${run}: open to rows ${result.openMs.toFixed(0)} ms, longest frame gap opening ${result.openGap.toFixed(0)} ms, ` +
                `scrolling ${result.scrollGap.toFixed(0)} ms, rows drawn ${result.drawn}, web process ${result.memory.toFixed(0)} MiB`,
        );
    }
} finally {
    await standin.stop();
}
console.log(
    `median of ${runs} (${count} documents): open to rows ${median(results.map((r) => r.openMs)).toFixed(0)} ms, ` +
        `longest frame gap opening ${median(results.map((r) => r.openGap)).toFixed(0)} ms, ` +
        `scrolling ${median(results.map((r) => r.scrollGap)).toFixed(0)} ms`,
);
