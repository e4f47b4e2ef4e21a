// How the real program's cloud panel copes with a very long listing, against the stand-in of the
// services answering the listing with `docs` documents in 100 folders.
//   node bench/cloud-panel.mjs [docs] [runs]     (defaults 100000 and 3)
//
// For each run, in a fresh signed-in home:
//   - open to rows: from the click on the section's header to the first rows drawn;
//   - longest frame gap while opening: the longest pause between animation frames from the click
//     to 500 ms after the first rows were drawn: the longest stretch in which the window could not
//     paint (the longest task);
//   - longest frame gap at the listing's arrival: opening also lists the documents again; the same
//     from then until 1 s after that answer has reached the panel. The answer holds one document
//     more than the first listing, so its arrival shows in the header's count. It may take seconds
//     (the stand-in builds and sends the whole listing), and it is waited for, so that it never
//     lands in the scrolling below; one that lands within the opening counts there;
//   - longest frame gap while scrolling: the same while the sidebar is scrolled from the top of the
//     list to its end in 40 steps, one frame each; then again for a second pass;
//   - rows drawn: how many row elements the page holds at the end;
//   - web process memory: the resident size of the web process after scrolling.
// Prints each run and the medians. Nothing here is a test; nothing asserts a time.

import { readdirSync, readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { restartInSourceLanguage } from '../tests/e2e/support/editing.mjs';
import { pointAtStandin, startStandin } from '../tests/e2e/support/standin.mjs';
import { startFrameGaps, stopFrameGaps } from './frame-gaps.mjs';

const count = Number(process.argv[2] ?? 100_000);
const runs = Number(process.argv[3] ?? 3);
const CLIENT_ID = 'zm_benchCloudPanelClient01';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const listed = (n) => {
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
};
const listing = Array.from({ length: count }, (_, n) => listed(n));
// What opening lists again: one document more, so that its arrival can be seen.
const relisting = [...listing, listed(count)];

/** The parent of process `pid`, or 0. */
function parentOf(pid) {
    try {
        return Number(readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
    } catch {
        return 0;
    }
}

/** Resident memory of the program's own web process (a descendant of `programPid`), in MiB. */
function webProcessMiB(programPid) {
    for (const entry of readdirSync('/proc')) {
        const pid = Number(entry);
        if (!pid) continue;
        let name;
        try {
            name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
        } catch {
            continue;
        }
        if (!name.startsWith('WebKitWebProces')) continue;
        for (let at = parentOf(pid); at > 1; at = parentOf(at)) {
            if (at !== programPid) continue;
            const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
            return rss ? Number(rss[1]) / 1024 : NaN;
        }
    }
    return NaN;
}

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
        await standin.set('/api/v1/docs', { body: relisting });
        const shows = (count) =>
            app.execute((count) => document.querySelector('.cloud-folder-head .name')?.textContent.endsWith(`(${count})`), count);
        await startFrameGaps(app);
        const started = performance.now();
        await app.browser.$('.cloud-folder-head').click();
        await waitFor(() => app.execute(() => document.querySelectorAll('.cloud-folder-item').length > 0), { ms: 300_000, what: 'rows' });
        const openMs = performance.now() - started;
        await new Promise((resolve) => setTimeout(resolve, 500));
        const openGap = await stopFrameGaps(app);

        await startFrameGaps(app);
        await waitFor(() => shows(count + 1), { ms: 300_000, what: 'the listing asked again on opening' });
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const arrivalGap = await stopFrameGaps(app);

        // Twice: the first pass also meets what the listing's arrival left behind (its garbage).
        const scrollGaps = [];
        for (let pass = 0; pass < 2; pass++) {
            await startFrameGaps(app);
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
            scrollGaps.push(await stopFrameGaps(app));
        }
        const [scrollGap, againGap] = scrollGaps;
        const drawn = await app.execute(() => document.querySelectorAll('.cloud-folder-item, .cloud-folder-group').length);
        return { openMs, openGap, arrivalGap, scrollGap, againGap, drawn, memory: webProcessMiB(app.pid) };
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
                `at the listing's arrival ${result.arrivalGap.toFixed(0)} ms, ` +
                `scrolling ${result.scrollGap.toFixed(0)} ms, again ${result.againGap.toFixed(0)} ms, rows drawn ${result.drawn}, web process ${result.memory.toFixed(0)} MiB`,
        );
    }
} finally {
    await standin.stop();
}
console.log(
    `median of ${runs} (${count} documents): open to rows ${median(results.map((r) => r.openMs)).toFixed(0)} ms, ` +
        `longest frame gap opening ${median(results.map((r) => r.openGap)).toFixed(0)} ms, ` +
        `at the listing's arrival ${median(results.map((r) => r.arrivalGap)).toFixed(0)} ms, ` +
        `scrolling ${median(results.map((r) => r.scrollGap)).toFixed(0)} ms, again ${median(results.map((r) => r.againGap)).toFixed(0)} ms`,
);
