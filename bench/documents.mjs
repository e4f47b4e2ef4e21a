// Large-document figures of the real program, driven through WebKitWebDriver like the end-to-end suites.
//   node bench/documents.mjs [runs] [MiB]     (default 3 runs of a 10 MiB Markdown file)
//
// For each run, in a fresh home:
//   - open to editable: from handing the file over (`open-file`, as a second launch does) to the first
//     frame after the editor shows its text with the keyboard focus in it;
//   - typing: 60 key strokes typed through WebDriver at the end of the document, one every 50 ms;
//     reported are each key's handling (from its keydown until the key's events and the editor's
//     update of the view are done), the longest
//     main-thread stall seen meanwhile (long-task entries when the engine reports them, else the longest
//     gap between animation frames), and the time from a key's keydown to the next frame;
//   - the time the first autosave after typing takes to write the 10 MiB text.
// Prints each run and the medians. Nothing here is a test; nothing asserts a time.

import { readFileSync } from 'node:fs';
import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 3);
const mebibytes = Number(process.argv[3] ?? 10);

/** A Markdown text of about `bytes` bytes: headings, paragraphs, lists, code and Chinese text. */
function markdown(bytes) {
    const block = [
        '## 第 {n} 节 Section {n}',
        '',
        'Lorem ipsum dolor sit amet, **consectetur** adipiscing elit, sed do *eiusmod* tempor incididunt ut labore.',
        '中文段落：编辑器在大文档里也要保持流畅，每一次按键都不能卡顿。`inline code` 与 [链接](https://example.com)。',
        '',
        '- item one',
        '- item two with `code`',
        '',
        '```js',
        'const answer = 42;',
        '```',
        '',
    ].join('\n');
    const parts = [];
    let size = 0;
    for (let n = 1; size < bytes; n++) {
        const text = block.replaceAll('{n}', String(n)) + '\n';
        parts.push(text);
        size += Buffer.byteLength(text);
    }
    return parts.join('');
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => `${value.toFixed(1)} ms`;

async function run(index, text) {
    const home = await makeHome();
    const doc = home.file('big.md', text);
    const app = await launch(home);
    try {
        await app.waitForInterface();
        const opened = await app.executeAsync((path, done) => {
            const start = performance.now();
            window.__zuvra.emit('open-file', path);
            const poll = () => {
                const content = document.querySelector('.editor-host .cm-content');
                const shown = content && !document.querySelector('.editor-empty') && content.textContent.includes('第 1 节');
                if (shown && document.activeElement === content) {
                    requestAnimationFrame(() => done(performance.now() - start));
                } else {
                    setTimeout(poll, 5);
                }
            };
            poll();
        }, doc);

        // Watch the main thread while WebDriver types.
        await app.execute(() => {
            const watch = { longest: 0, longTasks: false, frameGap: 0, keys: [], tasks: [] };
            window.__benchWatch = watch;
            try {
                const observer = new PerformanceObserver((list) => {
                    for (const entry of list.getEntries()) watch.longest = Math.max(watch.longest, entry.duration);
                });
                observer.observe({ type: 'longtask', buffered: false });
                watch.longTasks = PerformanceObserver.supportedEntryTypes?.includes('longtask') ?? false;
            } catch {
                watch.longTasks = false;
            }
            let last = performance.now();
            const frame = (now) => {
                watch.frameGap = Math.max(watch.frameGap, now - last);
                last = now;
                if (!watch.stopped) requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
            // A key's handling: from its keydown to a microtask queued at the end of its input event. The
            // editor reads the typed text in a mutation-observer microtask queued before that one, so the
            // span covers the key's events and the editor's whole update, and no frame the engine draws
            // in between counts.
            let keyStart = 0;
            document.addEventListener(
                'keydown',
                () => {
                    const start = performance.now();
                    keyStart = start;
                    requestAnimationFrame(() => watch.keys.push(performance.now() - start));
                },
                true,
            );
            window.addEventListener('input', () => {
                const start = keyStart;
                queueMicrotask(() => watch.tasks.push(performance.now() - start));
            });
            return true;
        });
        await app.browser.keys(['Control', 'End']);
        for (let i = 0; i < 60; i++) {
            await app.browser.keys(i % 10 === 4 ? 'Enter' : 'x');
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        const typing = await app.execute(() => {
            const watch = window.__benchWatch;
            watch.stopped = true;
            return {
                longest: watch.longTasks ? watch.longest : watch.frameGap,
                longTasks: watch.longTasks,
                keys: watch.keys,
                tasks: watch.tasks,
            };
        });

        const startedSave = Date.now();
        await waitFor(() => readFileSync(doc, 'utf8').endsWith('x'), { ms: 30_000, what: 'the autosave' });
        const autosave = Date.now() - startedSave;
        const result = {
            opened,
            longest: typing.longest,
            source: typing.longTasks ? 'long tasks' : 'frame gaps',
            keyMedian: median(typing.keys),
            keyWorst: Math.max(...typing.keys),
            taskMedian: median(typing.tasks),
            taskWorst: Math.max(...typing.tasks),
            autosave,
        };
        console.log(
            `run ${index}: open to editable ${ms(result.opened)}; typing: key handling median ${ms(result.taskMedian)},` +
                ` longest ${ms(result.taskWorst)}; longest main-thread stall ${ms(result.longest)} (${result.source});` +
                ` key to frame median ${ms(result.keyMedian)}, worst ${ms(result.keyWorst)};` +
                ` autosave written ${result.autosave} ms after the last key`,
        );
        return result;
    } finally {
        await app.close();
        await home.dispose();
    }
}

const text = markdown(mebibytes * 1024 * 1024);
console.log(`document: ${(Buffer.byteLength(text) / 1024 / 1024).toFixed(1)} MiB, ${text.split('\n').length} lines`);
const results = [];
for (let i = 1; i <= runs; i++) results.push(await run(i, text));
const pick = (key) => median(results.map((r) => r[key]));
console.log(
    `median: open to editable ${ms(pick('opened'))}; key handling median ${ms(pick('taskMedian'))},` +
        ` longest ${ms(pick('taskWorst'))}; longest main-thread stall while typing ${ms(pick('longest'))};` +
        ` key to frame median ${ms(pick('keyMedian'))}, worst ${ms(pick('keyWorst'))}; autosave ${pick('autosave')} ms`,
);
