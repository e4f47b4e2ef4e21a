// Desktop figures of the real program beside a bare WebKitGTK window (the floor) and, with --peers,
// beside Debian's ghostwriter, Apostrophe and ReText; prints one table with the goals.
//   node bench/desktop.mjs [--binary PATH] [--runs N] [--peers] [--quick]
// (bench/peers.sh installs the peers and passes --peers; ZUVRA_BINARY also names the program.)
//
// Measured from outside each program (bench/xmeasure.py), each run in a fresh home with its own Xvfb
// display and session bus, window placed at 1200×800:
//   - exec to mapped: from starting the program with no file to its window's MapNotify (median of N runs);
//   - idle USS: the unique set size of the program's whole process tree 5 s after that;
//   - USS and RSS 1 MB / 10 MB: the same, 5 s after the opened document's preview has shown and settled;
//   - key to preview (1 MB): a key typed at the document's start until the preview's part of the window
//     changes on screen (median and worst of 10 keys);
//   - key to paint (1 MB): keys typed every 100 ms until the editor's part of the window changes
//     (median and worst of 30 keys).
// Measured in the page through WebDriver (ours only):
//   - outline 1 MB / 10 MB: from handing the file over until the outline lists every heading.
// Nothing here is a test; nothing asserts a time. --quick measures 1 MB only, with one start-up run.

import { ourBinary, editors, markdownOfSize, measure, prepareTools, PEERS } from './desktop-editors.mjs';
import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => (argv.includes(name) ? Number(argv[argv.indexOf(name) + 1]) : fallback);
const quick = argv.includes('--quick');
const runs = option('--runs', quick ? 1 : 3);
if (!(runs >= 1)) throw new Error('--runs takes a number of runs, 1 or more');
const binary = ourBinary(argv);
const all = editors(binary);
const compared = ['ours', ...(argv.includes('--peers') ? PEERS : [])];
const SIZES = quick ? [1_000_000] : [1_000_000, 10_000_000];
const OUTLINE_LIMIT_MS = 120_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Headings outside fenced code: what a filled outline lists. */
function headingCount(text) {
    let fenced = false;
    let count = 0;
    for (const line of text.split('\n')) {
        if (/^\s{0,3}(```|~~~)/.test(line)) fenced = !fenced;
        else if (!fenced && /^\s{0,3}#{1,6}\s/.test(line)) count++;
    }
    return count;
}

/**
 * From `open-file` until the outline lists `expected` headings, in the page's own clock: the page notes
 * the moment itself, and the harness asks for it in short requests (one long one would outlast the
 * WebDriver client's request time-out while the page is busy).
 */
async function outlineTime(text) {
    const home = await makeHome();
    const doc = home.file('doc.md', text);
    const app = await launch(home, { binary });
    try {
        await app.waitForInterface();
        await app.execute(
            (file, expected) => {
                const watch = { listed: 0 };
                window.__benchOutline = watch;
                const start = performance.now();
                const poll = () => {
                    watch.listed = document.querySelectorAll('.outline .outline-item').length;
                    if (watch.listed >= expected) watch.ms = performance.now() - start;
                    else setTimeout(poll, 5);
                };
                window.__zuvra.emit('open-file', file);
                poll();
            },
            doc,
            headingCount(text),
        );
        const filled = await waitFor(() => app.execute(() => window.__benchOutline.ms), {
            ms: OUTLINE_LIMIT_MS,
            what: 'the outline to list every heading',
        });
        return { ms: filled };
    } catch (error) {
        return { failed: error.message.split('\n')[0] };
    } finally {
        await app.close();
        await home.dispose();
    }
}

const figures = {}; // figures[editor][row] = number, or a string saying why it is missing
const put = (name, row, value) => ((figures[name] ??= {})[row] = value);
const note = (name, what, result) => {
    console.error(`${all[name].label}, ${what}: ${result.failed}`);
    return 'failed';
};

async function startup(name) {
    const mapped = [];
    const idle = [];
    for (let i = 0; i < runs; i++) {
        const result = await measure(all[name], 'startup');
        if (result.failed) return put(name, 'mapped', note(name, 'start-up', result));
        mapped.push(result.mapped_ms);
        idle.push(result.idle.uss_mib);
        console.error(`${all[name].label}: mapped ${result.mapped_ms} ms, idle USS ${result.idle.uss_mib} MiB (${result.idle.processes})`);
    }
    put(name, 'mapped', median(mapped));
    put(name, 'idle', median(idle));
}

async function documentFigures(name, bytes, text) {
    const mb = bytes / 1_000_000;
    // Keys are typed into the 1 MB document only; a 10 MB one gets a bounded wait to show, for a run's sake.
    const args = mb === 1 ? [] : ['--preview-keystrokes', '0', '--typing-keystrokes', '0', '--show-wait', '60'];
    const result = await measure(all[name], 'document', { document: text, args });
    if (result.failed) {
        note(name, `${mb} MB document`, result);
        return put(name, `uss${mb}`, result.failed.includes('did not show') ? 'not shown' : 'failed');
    }
    const shown = result.not_shown_s ? `not shown within ${result.not_shown_s} s` : `shown ${result.shown_ms} ms`;
    console.error(
        `${all[name].label}, ${mb} MB: ${shown}, USS ${result.loaded.uss_mib} MiB, ` +
            `RSS ${result.loaded.rss_mib} MiB (${result.loaded.processes})`,
    );
    // A figure read while the preview had not shown yet is marked.
    const mark = result.not_shown_s ? '*' : '';
    put(name, `uss${mb}`, mark ? `${Math.round(result.loaded.uss_mib)}${mark}` : result.loaded.uss_mib);
    put(name, `rss${mb}`, mark ? `${Math.round(result.loaded.rss_mib)}${mark}` : result.loaded.rss_mib);
    for (const [part, row, what] of [
        ['key_to_preview', 'preview', 'key to preview'],
        ['key_to_paint', 'paint', 'key to paint'],
    ]) {
        const keys = result[part];
        if (!keys) continue;
        if (keys.failed) {
            note(name, what, keys);
            put(name, `${row}Median`, keys.median_ms ?? 'failed');
            put(name, `${row}Worst`, keys.over_ms ? `> ${keys.over_ms}` : (keys.worst_ms ?? 'failed'));
            continue;
        }
        console.error(`${all[name].label}, ${what}: median ${keys.median_ms} ms, worst ${keys.worst_ms} ms over ${keys.count} keys`);
        put(name, `${row}Median`, keys.median_ms);
        put(name, `${row}Worst`, keys.worst_ms);
    }
}

prepareTools();
console.error(`measuring ${binary}${compared.length > 1 ? ` beside ${compared.slice(1).join(', ')}` : ''}`);
for (const name of ['floor', ...compared]) await startup(name);
for (const bytes of SIZES) {
    const text = markdownOfSize(bytes);
    for (const name of compared) await documentFigures(name, bytes, text);
    const outline = await outlineTime(text);
    if (outline.failed) note('ours', `outline ${bytes / 1_000_000} MB`, outline);
    put('ours', `outline${bytes / 1_000_000}`, outline.failed ? 'failed' : Math.round(outline.ms));
}

// --- the table -------------------------------------------------------------------------------------

const floor = figures.floor ?? {};
const plus = (base, extra) => (typeof base === 'number' ? base + extra : undefined);
const ROWS = [
    ['mapped', 'exec to mapped, no file (ms)', plus(floor.mapped, 150), 'floor + 150'],
    ['idle', 'idle USS, no file (MiB)', plus(floor.idle, 30), 'floor + 30'],
    ['uss1', 'USS, 1 MB open (MiB)', 250],
    ['rss1', 'RSS, 1 MB open (MiB)'],
    ['uss10', 'USS, 10 MB open (MiB)', 600],
    ['rss10', 'RSS, 10 MB open (MiB)'],
    ['previewMedian', 'key to preview 1 MB, median (ms)', 450],
    ['previewWorst', 'key to preview 1 MB, worst (ms)'],
    ['paintMedian', 'key to paint 1 MB, median (ms)', 33],
    ['paintWorst', 'key to paint 1 MB, worst (ms)', 100],
    ['outline1', 'outline 1 MB (ms)', 1000],
    ['outline10', 'outline 10 MB (ms)', 3000],
].filter(([key]) => !quick || !key.endsWith('10'));

const shown = (value) => (value === undefined ? '—' : typeof value === 'number' ? String(Math.round(value)) : value);
const ratio = (a, b) => (typeof a === 'number' && typeof b === 'number' && b > 0 ? `${(a / b).toFixed(2)}×` : '—');
const peers = compared.slice(1);
const header = ['measure', 'ours', 'floor', ...peers.map((p) => all[p].label), 'goal', ...(peers.length ? ['ours/best peer'] : []), 'ours/goal'];
const lines = [header];
for (const [key, label, goal, goalText] of ROWS) {
    const ours = figures.ours?.[key];
    const peerValues = peers.map((p) => figures[p]?.[key]).filter((v) => typeof v === 'number');
    const best = peerValues.length ? Math.min(...peerValues) : undefined;
    lines.push([
        label,
        shown(ours),
        shown(floor[key]),
        ...peers.map((p) => shown(figures[p]?.[key])),
        goal === undefined ? '—' : `≤ ${shown(goal)}${goalText ? ` (${goalText})` : ''}`,
        ...(peers.length ? [ratio(ours, best)] : []),
        ratio(ours, goal),
    ]);
}
const widths = header.map((_, column) => Math.max(...lines.map((line) => [...line[column]].length)));
const row = (line) => line.map((cell, column) => (column === 0 ? cell.padEnd(widths[column]) : cell.padStart(widths[column]))).join('  ');
console.log(`\n${binary}, ${runs} start-up run(s) each, ${new Date().toISOString()}`);
console.log(row(lines[0]));
console.log(widths.map((w) => '-'.repeat(w)).join('  '));
for (const line of lines.slice(1)) console.log(row(line));
if (Object.values(figures).some((f) => Object.values(f).some((v) => typeof v === 'string' && v.endsWith('*')))) {
    console.log('* read when the preview had still not shown the document after the wait (ratios leave it out)');
}
