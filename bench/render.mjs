// Rendering speed of the preview's pipeline under Node, side by side with two reference renderers on the
// same input (markdown-it, and Debian's cmark-gfm when it is installed: apt-get install cmark-gfm).
//   node bench/render.mjs [runs]     (default 3; each figure is the median of the runs)
//
// Figures, on documents of 100 KB and 1 MB shaped like real ones (tests/fixtures/preview/corpus.mjs):
//   - renderMarkdown: the whole pipeline over the whole text, as export calls it;
//   - markdown-it, cmark-gfm: the same text (cmark-gfm includes starting its process, a few ms);
//   - block-wise open: the preview's renderer on the text it has never seen, and its first answer
//     (the opening part a fresh preview shows first);
//   - block-wise edit: the same renderer after one character typed in the middle of the text, for a page
//     that holds the blocks of the first render.
// Nothing here is a test; nothing asserts a time.

import { spawnSync } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import MarkdownIt from 'markdown-it';
import { createServer } from 'vite';
import { makeCorpus } from '../tests/fixtures/preview/corpus.mjs';

const runs = Number(process.argv[2] ?? 3);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// The interface's modules are TypeScript: Vite's server loads them for Node.
const server = await createServer({
    configFile: path.join(root, 'ui/vite.config.ts'),
    server: { middlewareMode: true, hmr: false },
    logLevel: 'error',
});
const { renderUncached } = await server.ssrLoadModule('/src/render/pipeline.ts');
const { BlockRenderer } = await server.ssrLoadModule('/src/render/blockRender.ts');
const { BlockSession } = await server.ssrLoadModule('/src/render/blockSession.ts');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const time = (fn) => {
    const start = performance.now();
    fn();
    return performance.now() - start;
};
const measure = (fn) => median(Array.from({ length: runs }, () => time(fn)));

const markdownIt = new MarkdownIt({ html: true, linkify: true });
const cmark = spawnSync('cmark-gfm', ['--version']).status === 0;

const rows = [];
for (const [label, size] of [['100 KB', 100_000], ['1 MB', 1_000_000]]) {
    const text = makeCorpus(size, 1);
    const middle = text.indexOf(' ', text.length / 2);
    const edited = text.slice(0, middle) + 'x' + text.slice(middle);

    const whole = measure(() => renderUncached(text));
    const mdit = measure(() => markdownIt.render(text));
    const gfm = cmark
        ? measure(() =>
              spawnSync('cmark-gfm', ['--unsafe', '-e', 'table', '-e', 'strikethrough', '-e', 'autolink', '-e', 'tasklist'], {
                  input: text,
                  maxBuffer: 64 << 20,
              }),
          )
        : NaN;
    const open = measure(() => new BlockRenderer().render(text));
    const firstAnswer = measure(() => new BlockSession().answer({ seq: 1, text, fresh: true }).next());
    const edit = median(
        Array.from({ length: runs }, () => {
            // The page holds the blocks of the first render: only the changed one comes with its HTML.
            const renderer = new BlockRenderer();
            const held = new Set(renderer.render(text).blocks.map((block) => block.id));
            return time(() => renderer.render(edited, (id) => held.has(id)));
        }),
    );
    rows.push({ label, size: text.length, whole, mdit, gfm, open, firstAnswer, edit });
}
await server.close();

const ms = (v) => (Number.isNaN(v) ? '   n/a' : `${v.toFixed(1).padStart(7)} ms`);
console.log(`render benchmark, median of ${runs} run(s)`);
for (const r of rows) {
    console.log(`\n${r.label} (${r.size} characters)`);
    console.log(`  renderMarkdown, whole text      ${ms(r.whole)}`);
    console.log(`  markdown-it (reference)         ${ms(r.mdit)}`);
    console.log(`  cmark-gfm (reference)           ${ms(r.gfm)}`);
    console.log(`  block-wise open, whole text     ${ms(r.open)}`);
    console.log(`  block-wise open, first answer   ${ms(r.firstAnswer)}`);
    console.log(`  block-wise after one character  ${ms(r.edit)}`);
}
