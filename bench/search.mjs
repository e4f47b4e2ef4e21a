// The folder search beside ripgrep: wall time on the same real trees and the same file set, and
// whether both find the same matches.
//   node bench/search.mjs [runs] [folder ...]     (defaults 7, /usr/share/doc and ./node_modules)
//
// Needs build/zuvra-search-bench (built with the program) and rg (scripts/setup.sh installs it).
// ripgrep is given the engine's file rules: `--no-ignore --hidden -L --max-filesize 4194304`, an
// --iglob for each searched extension and a -g for each folder that is never entered; `-a -E none`
// make it read every file as the engine does (no binary cut-off, a byte-order mark kept as a
// character). Both print one line per match (`--vimgrep -o`). Each query runs `runs` times per tool,
// interleaved; the medians are compared: engine / rg -j1 and engine / rg (all cores). The engine on
// the calling thread alone (--workers 0) is shown beside them.
//
// Before the match sets are compared, the engine's rules are applied to ripgrep's matches: only the
// first 500 characters of a line are searched, and a file that is not UTF-8 has no matches.
// Nothing here is a test; nothing asserts a time.

import { spawnSync } from 'node:child_process';
import { closeSync, existsSync, openSync, readFileSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const engine = path.join(repo, 'build', 'zuvra-search-bench');
const runs = Number(process.argv[2] ?? 7);
const roots = process.argv.length > 3 ? process.argv.slice(3) : ['/usr/share/doc', path.join(repo, 'node_modules')];

const EXTENSIONS = ['md', 'js', 'ts', 'rs', 'py', 'txt', 'yml', 'xml', 'htm', 'css', 'tsx', 'jsx', 'json', 'yaml',
    'toml', 'html', 'scss', 'markdown'];
const SKIPPED = ['.git', '.svn', 'dist', '.idea', 'build', '.next', '.vscode', '.gradle', 'node_modules', 'target',
    '.cache', 'vendor', 'bin', '__pycache__'];
const RG_FILES = ['--no-ignore', '--hidden', '-L', '--max-filesize', '4194304',
    ...EXTENSIONS.flatMap((e) => ['--iglob', `*.${e}`]),
    ...SKIPPED.flatMap((d) => ['-g', `!${d}/`]), '-g', '!.*/'];

// Each query as the engine takes it and as ripgrep takes it.
const QUERIES = [
    { name: 'literal, ignore case', query: 'copyright', engine: [], rg: ['-i', '-F', 'copyright'] },
    { name: 'literal, match case', query: 'function', engine: ['--case'], rg: ['-s', '-F', 'function'] },
    { name: 'whole word', query: 'license', engine: ['--word'], rg: ['-i', '\\blicense\\b'] },
    { name: 'expression', query: '\\d{4}-\\d{2}-\\d{2}', engine: ['--regex'], rg: ['-i', '\\d{4}-\\d{2}-\\d{2}'] },
    { name: 'CJK literal', query: '中文', engine: [], rg: ['-i', '-F', '中文'] },
];

for (const tool of [engine, 'rg']) {
    if (tool === engine ? !existsSync(engine) : spawnSync('rg', ['--version']).status !== 0) {
        console.error(`missing ${tool}: build the program (cmake --build build) and run scripts/setup.sh`);
        process.exit(1);
    }
}

const scratch = mkdtempSync(path.join(os.tmpdir(), 'zuvra-search-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Runs a command with its output in a file; answers the wall time in ms and the output. */
function timed(command, args, outName) {
    const outPath = path.join(scratch, outName);
    const fd = openSync(outPath, 'w');
    const started = performance.now();
    const result = spawnSync(command, args, { stdio: ['ignore', fd, 'inherit'] });
    const ms = performance.now() - started;
    closeSync(fd);
    if (result.status !== 0 && !(command === 'rg' && result.status === 1)) {
        throw new Error(`${command} ${args.join(' ')} exited with ${result.status}`);
    }
    return { ms, outPath };
}

/** "path:line:column:text" lines into a set of "path:line:column:text" keys. */
function matchKeys(outPath) {
    const keys = [];
    for (const line of readFileSync(outPath, 'utf8').split('\n')) {
        if (/^(.*?):(\d+):(\d+):/.test(line)) keys.push(line);
    }
    return keys;
}

const decoder = new TextDecoder('utf-8', { fatal: true });
const fileCache = new Map();
/** The file's lines as the engine sees them, or null for a file that is not UTF-8. */
function linesOf(file) {
    if (!fileCache.has(file)) {
        let lines = null;
        try {
            const text = decoder.decode(readFileSync(file));
            lines = text.split('\n').map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l));
        } catch {
            lines = null;
        }
        fileCache.set(file, lines);
    }
    return fileCache.get(file);
}

/** ripgrep's matches kept only where the engine searches. */
function withinEngineRules(keys) {
    const kept = [];
    for (const key of keys) {
        const [, file, line, column, text] = key.match(/^(.*?):(\d+):(\d+):(.*)$/s);
        const lines = linesOf(file);
        if (!lines) continue;
        const bytes = Buffer.from(lines[Number(line) - 1] ?? '', 'utf8');
        const cut = Buffer.byteLength([...bytes.toString('utf8')].slice(0, 500).join(''), 'utf8');
        const end = Number(column) - 1 + Buffer.byteLength(text, 'utf8');
        if (end <= cut) kept.push(key);
    }
    return kept;
}

function compare(engineKeys, rgKeys) {
    const mine = new Set(engineKeys);
    const theirs = new Set(rgKeys);
    const missing = [...theirs].filter((k) => !mine.has(k));
    const extra = [...mine].filter((k) => !theirs.has(k));
    return { agree: missing.length === 0 && extra.length === 0 && engineKeys.length === rgKeys.length, missing, extra };
}

const rows = [];
for (const root of roots) {
    const files = spawnSync('rg', [...RG_FILES, '--files', root], { encoding: 'utf8', maxBuffer: 1 << 28 })
        .stdout.split('\n').filter(Boolean).length;
    console.log(`\n${root}: ${files} files in ripgrep's file set`);
    for (const q of QUERIES) {
        const times = { engine: [], engineOne: [], rgOne: [], rgAll: [] };
        let last = {};
        for (let i = 0; i < runs; i++) {
            const e = timed(engine, [...q.engine, '--max', '100000000', root, q.query], 'engine.txt');
            times.engineOne.push(timed(engine, [...q.engine, '--workers', '0', '--max', '100000000', root, q.query],
                'engine1.txt').ms);
            const one = timed('rg', ['-j1', ...RG_FILES, '-a', '-E', 'none', '--vimgrep', '-o', ...q.rg, root], 'rg1.txt');
            const all = timed('rg', [...RG_FILES, '-a', '-E', 'none', '--vimgrep', '-o', ...q.rg, root], 'rg.txt');
            times.engine.push(e.ms);
            times.rgOne.push(one.ms);
            times.rgAll.push(all.ms);
            last = { e, all };
        }
        const engineOut = readFileSync(last.e.outPath, 'utf8');
        const scanned = Number(/scanned (\d+)/.exec(engineOut)?.[1] ?? NaN);
        const engineKeys = matchKeys(last.e.outPath);
        const rgKeys = withinEngineRules(matchKeys(last.all.outPath));
        const { agree, missing, extra } = compare(engineKeys, rgKeys);
        const row = {
            root: path.basename(root),
            query: q.name,
            engineMs: median(times.engine),
            engineOneMs: median(times.engineOne),
            rgOneMs: median(times.rgOne),
            rgAllMs: median(times.rgAll),
            matches: engineKeys.length,
            rgMatches: rgKeys.length,
            sameFiles: scanned === files,
            agree,
        };
        rows.push(row);
        console.log(`  ${q.name.padEnd(22)} engine ${row.engineMs.toFixed(1).padStart(7)} ms  rg -j1 ${row.rgOneMs.toFixed(1).padStart(7)} ms  ` +
            `rg ${row.rgAllMs.toFixed(1).padStart(7)} ms  engine 1 thread ${row.engineOneMs.toFixed(1).padStart(7)} ms  engine/rg-j1 ${(row.engineMs / row.rgOneMs).toFixed(2)}  ` +
            `engine/rg ${(row.engineMs / row.rgAllMs).toFixed(2)}  matches ${row.matches}/${row.rgMatches} ` +
            `${agree ? 'agree' : 'DIFFER'}${row.sameFiles ? '' : ` (engine scanned ${scanned} files)`}`);
        for (const k of missing.slice(0, 3)) console.log(`      only rg:     ${k.slice(0, 160)}`);
        for (const k of extra.slice(0, 3)) console.log(`      only engine: ${k.slice(0, 160)}`);
    }
}
rmSync(scratch, { recursive: true, force: true });
