// Start-up and idle-memory figures of the real program, launched as a user launches it.
//   node bench/startup.mjs [runs]      (default 5; each run gets a fresh home, display and session bus)
//
// For each run:
//   - start to interface: from spawning the program to the moment its interface is up and running
//     its effects, seen from outside as the window title the page sets for its language (the
//     English title, since the run's environment asks for English). The mounted view's first paint
//     falls in the same frame;
//   - idle memory: after 5 s of idle, the proportional set size (PSS) and the resident set size of
//     the whole process tree (the program and WebKit's web and network processes), in MiB.
// Prints each run and the medians. Nothing here is a test; nothing asserts a time.

import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, readdirSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { BINARY, makeHome } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const RETITLED = 'Zuvra Markdown';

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

function hasWindowTitled(env, title) {
    try {
        execFileSync('xdotool', ['search', '--name', `^${title}$`], { env, stdio: ['ignore', 'pipe', 'ignore'] });
        return true;
    } catch {
        return false; // xdotool answers "nothing found" with a failure
    }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = [];
for (let i = 0; i < runs; i++) {
    const home = await makeHome();
    const env = { ...home.env, LANG: 'en_US.UTF-8', LANGUAGE: 'en_US' };
    const started = performance.now();
    const program = spawn(BINARY, [], { cwd: home.home, env, stdio: 'ignore' });
    try {
        while (!hasWindowTitled(env, RETITLED)) {
            if (program.exitCode !== null) throw new Error(`the program exited with ${program.exitCode}`);
            if (performance.now() - started > 30_000) throw new Error('the interface did not come up');
            await new Promise((r) => setTimeout(r, 5));
        }
        const upMs = Math.round(performance.now() - started);
        await new Promise((r) => setTimeout(r, 5000));
        const members = tree(program.pid).map((pid) => ({ pid, ...memoryKiB(pid) }));
        const pss = members.reduce((s, m) => s + m.pss, 0) / 1024;
        const rss = members.reduce((s, m) => s + m.rss, 0) / 1024;
        const run = { upMs, pssMiB: +pss.toFixed(1), rssMiB: +rss.toFixed(1),
            processes: members.map((m) => `${m.comm}:${(m.pss / 1024).toFixed(1)}`).join(' ') };
        results.push(run);
        console.log(`run ${i + 1}: start→interface ${run.upMs} ms, idle PSS ${run.pssMiB} MiB, RSS ${run.rssMiB} MiB (${run.processes})`);
    } finally {
        const gone = once(program, 'exit');
        program.kill('SIGTERM');
        await gone;
        await home.dispose();
    }
}
console.log(`median over ${runs} runs: start→interface ${median(results.map((r) => r.upMs))} ms, ` +
    `idle PSS ${median(results.map((r) => r.pssMiB))} MiB, RSS ${median(results.map((r) => r.rssMiB))} MiB`);
