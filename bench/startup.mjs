// Start-up and idle-memory figures of the real program, over several runs.
//   node bench/startup.mjs [runs]      (default 5; each run gets its own Xvfb display and session bus)
//
// For each run: a fresh home, the program started through WebKitWebDriver, then
//   - start to first paint: from the program's process start (/proc/<pid>/stat) to the page's
//     first contentful paint (performance.timeOrigin + the paint entry), in ms; while the interface
//     has no text to paint there is no such entry, and the page's load event stands in for it;
//   - idle memory: after 5 s of idle, the proportional set size (PSS) and the resident set size of
//     the whole process tree (the program and WebKit's web and network processes), in MiB.
// Prints each run and the median. Nothing here is a test; nothing asserts a time.

import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { makeHome, launch, waitFor } from '../tests/e2e/harness.mjs';


const runs = Number(process.argv[2] ?? 5);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const bootSeconds = Number(/^btime (\d+)$/m.exec(readFileSync('/proc/stat', 'utf8'))[1]);

function processStartMs(pid) {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (bootSeconds + Number(fields[19]) / ticksPerSecond) * 1000;
}

function children(pid) {
    const out = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            if (ppid === pid) out.push(Number(entry));
        } catch { /* gone */ }
    }
    return out;
}

function tree(pid) {
    const all = [pid];
    for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
    return all;
}

function memoryKiB(pid) {
    try {
        const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
        const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
        const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
        return { comm, pss: field('Pss'), rss: field('Rss') };
    } catch {
        return { comm: '?', pss: 0, rss: 0 };
    }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = [];
for (let i = 0; i < runs; i++) {
    const home = await makeHome();
    const app = await launch(home);
    try {
        const startMs = processStartMs(app.pid);
        // The first contentful paint when the view has content to paint; an interface without text
        // yet has no such entry, and then its load event (the mounted view paints in the next frame).
        const { at, mark } = await waitFor(
            () => app.browser.execute(() => {
                const nav = performance.getEntriesByType('navigation')[0];
                if (!document.querySelector('.app') || !nav || nav.loadEventEnd === 0) return false;
                const origin = performance.timeOrigin || performance.timing.navigationStart;
                const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
                return fcp ? { at: origin + fcp.startTime, mark: 'first paint' } : { at: origin + nav.loadEventEnd, mark: 'load' };
            }),
            { ms: 30_000, what: 'the interface to load' },
        );
        await new Promise((r) => setTimeout(r, 5000));
        const members = tree(app.pid).map((pid) => ({ pid, ...memoryKiB(pid) }));
        const pss = members.reduce((s, m) => s + m.pss, 0) / 1024;
        const rss = members.reduce((s, m) => s + m.rss, 0) / 1024;
        const run = { mark, firstPaintMs: Math.round(at - startMs), pssMiB: +pss.toFixed(1), rssMiB: +rss.toFixed(1),
            processes: members.map((m) => `${m.comm}:${(m.pss / 1024).toFixed(1)}`).join(' ') };
        results.push(run);
        console.log(`run ${i + 1}: start→${run.mark} ${run.firstPaintMs} ms, idle PSS ${run.pssMiB} MiB, RSS ${run.rssMiB} MiB (${run.processes})`);
    } finally {
        await app.close();
        await home.dispose();
    }
}
console.log(`median over ${runs} runs: start→${results[0].mark} ${median(results.map((r) => r.firstPaintMs))} ms, ` +
    `idle PSS ${median(results.map((r) => r.pssMiB))} MiB, RSS ${median(results.map((r) => r.rssMiB))} MiB`);
