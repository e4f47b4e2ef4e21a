// The editors the desktop figures compare (ours, the bare WebKitGTK floor and Debian's peer editors), and
// one measure of one editor in a fresh home with its own display and session bus (bench/xmeasure.py
// does the measuring from outside the program).

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BINARY, makeHome } from '../tests/e2e/harness.mjs';
import { makeCorpus } from '../tests/fixtures/preview/corpus.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const PYTHON = '/usr/bin/python3';
const MEASURE = path.join(root, 'bench', 'xmeasure.py');
const FLOOR_SOURCE = path.join(root, 'bench', 'floor.c');
const FLOOR_BINARY = path.join(root, 'build', 'bench', 'floor');
// A measure that takes longer than this has hung; xmeasure's own waits are shorter.
const MEASURE_LIMIT_MS = 6 * 60_000;

/** The program measured as "ours": --binary PATH, else ZUVRA_BINARY, else this worktree's build. */
export function ourBinary(argv) {
    const at = argv.indexOf('--binary');
    const chosen = at >= 0 ? argv[at + 1] : process.env.ZUVRA_BINARY;
    const binary = path.resolve(chosen ?? BINARY);
    if (!existsSync(binary)) throw new Error(`the program is not built: ${binary} (run ninja -C build)`);
    return binary;
}

/**
 * Each editor: how to start it on a file, the key combinations a user presses to show its preview beside
 * the text (none where it shows by default), settings a user would pick in its preferences, and where its
 * text and its preview sit in a 1200×800 window (fractions X0,Y0,X1,Y1: the editor band starts at the
 * document's first line, where the keys are typed).
 */
export function editors(binary) {
    return {
        ours: { label: 'Zuvra', command: [binary], editor: '0.27,0.22,0.59,0.5', preview: '0.62,0.22,0.96,0.95' },
        floor: { label: 'floor', command: [FLOOR_BINARY] },
        ghostwriter: {
            label: 'ghostwriter',
            command: ['ghostwriter'],
            editor: '0.15,0.06,0.55,0.5',
            preview: '0.58,0.06,0.98,0.95',
        },
        apostrophe: {
            label: 'Apostrophe',
            command: ['apostrophe'],
            // Its preview menu: "Preview" on, beside the text.
            gsettings: [
                ['org.gnome.gitlab.somas.Apostrophe', 'preview-mode', 'half-width'],
                ['org.gnome.gitlab.somas.Apostrophe', 'preview-active', 'true'],
            ],
            // Below the header bar that slides in when the pointer moves.
            editor: '0.05,0.1,0.45,0.5',
            preview: '0.52,0.08,0.98,0.95',
        },
        retext: {
            label: 'ReText',
            command: ['retext'],
            previewKeys: ['ctrl+l'], // "Live preview"
            editor: '0.01,0.12,0.48,0.5',
            preview: '0.51,0.12,0.98,0.97',
        },
    };
}

export const PEERS = ['ghostwriter', 'apostrophe', 'retext'];

function aptInstall(packages) {
    const asRoot = process.getuid?.() === 0;
    const command = asRoot ? 'apt-get' : 'sudo';
    const args = [...(asRoot ? [] : ['apt-get']), 'install', '-y', '--no-install-recommends', ...packages];
    console.error(`installing ${packages.join(' ')}`);
    const result = spawnSync(command, args, {
        stdio: ['ignore', 'inherit', 'inherit'],
        env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
    });
    if (result.status !== 0) throw new Error(`could not install ${packages.join(' ')} (apt-get failed)`);
}

/** Installs what the outside measures need and builds the floor program when its source is newer. */
export function prepareTools() {
    const probe = spawnSync(PYTHON, ['-c', 'import Xlib, numpy'], { stdio: 'ignore' });
    if (probe.status !== 0) aptInstall(['python3-xlib', 'python3-numpy']);
    if (!existsSync(FLOOR_BINARY) || statSync(FLOOR_BINARY).mtimeMs < statSync(FLOOR_SOURCE).mtimeMs) {
        mkdirSync(path.dirname(FLOOR_BINARY), { recursive: true });
        const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' });
        execFileSync('cc', ['-O2', '-o', FLOOR_BINARY, FLOOR_SOURCE, ...flags.trim().split(/\s+/)], { stdio: 'inherit' });
    }
}

/** A Markdown text of about `bytes` bytes shaped like real ones; the same size always gives the same text. */
export function markdownOfSize(bytes) {
    // The corpus counts characters; its Chinese words take three bytes each, so ask for fewer characters.
    const sample = makeCorpus(bytes, 1);
    return makeCorpus(Math.round((bytes * sample.length) / Buffer.byteLength(sample)), 1);
}

/**
 * Runs one xmeasure measure of `editor` in a fresh home, display and session bus; `document` is a text
 * to open, written into that home. Resolves the measure's figures, or `{failed: message}`.
 */
export async function measure(editor, kind, { document, args = [] } = {}) {
    const home = await makeHome();
    try {
        const env = { ...home.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
        // Qt's web engine refuses to run as root with its sandbox; only a root run needs it off.
        if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
        for (const [schema, key, value] of editor.gsettings ?? []) {
            const set = spawnSync('gsettings', ['set', schema, key, value], { env, encoding: 'utf8' });
            if (set.status !== 0) return { failed: `gsettings set ${schema} ${key}: ${set.stderr.trim()}` };
        }
        const command = [...editor.command, ...(document === undefined ? [] : [home.file('doc.md', document)])];
        const regions = kind === 'document' ? ['--editor', editor.editor, '--preview', editor.preview] : [];
        const keys = (editor.previewKeys ?? []).flatMap((k) => ['--preview-keys', k]);
        const child = spawn(PYTHON, [MEASURE, kind, ...regions, ...keys, ...args, '--', ...command], {
            cwd: home.home,
            env,
            stdio: ['ignore', 'pipe', 'pipe'],
        });
        let out = '';
        let err = '';
        child.stdout.on('data', (chunk) => (out += chunk));
        child.stderr.on('data', (chunk) => (err = (err + chunk).slice(-4000)));
        const timer = setTimeout(() => child.kill('SIGTERM'), MEASURE_LIMIT_MS);
        const status = await new Promise((resolve) => child.on('close', resolve));
        clearTimeout(timer);
        if (status !== 0) return { failed: err.trim().split('\n').pop() || `xmeasure ended with ${status}` };
        return JSON.parse(out);
    } finally {
        await home.dispose();
    }
}
