// Key presses in the editor: Ctrl+S writes the document, a formatting key changes its text, and
// the status bar counts what the editor holds.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { GaveUp, waitFor, withApp } from './harness.mjs';
import { clickUntil, makeDesktopHome, pointer, screenPointOf, waitForFocus } from './support/pointer.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

let home;
before(async () => {
    home = await makeDesktopHome();
});
after(async () => {
    await home?.dispose();
});

/** Opens `file` at start, waits for its text in the editor and puts the cursor at its end. */
async function editAtEnd(app, keys, text) {
    await waitForFocus(app);
    await waitFor(
        () => app.execute((text) => document.querySelector('.cm-content')?.textContent === text, text),
        { what: 'the document in the editor' },
    );
    keys.click(await screenPointOf(app, '.cm-content'));
    keys.keys('ctrl+End');
}

const statusItems = (app) =>
    app.execute(() => [...document.querySelectorAll('.statusbar > span')].map((item) => item.textContent).filter(Boolean));

test('Ctrl+S writes what was typed, and the status bar counts it', async (t) => {
    const file = home.file('notes/save.md', 'hello');
    await withApp(t, home, { args: [file] }, async (app) => {
        const keys = pointer(home);
        await editAtEnd(app, keys, 'hello');
        keys.type(" world don't");
        await waitFor(async () => (await statusItems(app))[0] === '字数 3', { what: 'the new word count' });
        assert.deepEqual((await statusItems(app)).slice(0, 3), ['字数 3', '字符 17', '段落 1']);
        keys.keys('ctrl+s');
        await waitFor(() => readFileSync(file, 'utf8') === "hello world don't", { what: 'the file to be written' });
    });
});

test('Ctrl+B wraps the next word in bold markers, and saving keeps them', async (t) => {
    const file = home.file('notes/bold.md', 'start ');
    await withApp(t, home, { args: [file] }, async (app) => {
        const keys = pointer(home);
        await editAtEnd(app, keys, 'start ');
        keys.keys('ctrl+b');
        keys.type('strong');
        keys.keys('ctrl+s');
        await waitFor(() => readFileSync(file, 'utf8') === 'start **strong**', {
            what: 'the bold text on disk',
        });
        const bold = await app.execute(() => document.querySelector('[aria-label="粗体"]')?.classList.contains('active'));
        assert.equal(bold, true, 'the toolbar shows bold at the cursor');
    });
});

test('the file menu offers the export entries once a document is open', async (t) => {
    const file = home.file('notes/menu.md', '# Title');
    await withApp(t, home, { args: [file] }, async (app) => {
        await waitFor(() => app.execute(() => document.querySelector('.cm-content')?.textContent === '# Title'), {
            what: 'the document',
        });
        const titles = await app.execute(() => {
            document.querySelector('.menu-button').click();
            return new Promise((resolve) =>
                requestAnimationFrame(() =>
                    resolve([...document.querySelectorAll('.menu-popup .menu-title')].map((e) => e.textContent)),
                ),
            );
        });
        for (const entry of ['导出为 HTML…', '导出 Markdown 副本…', '导出为 PDF…', '打印（另存为 PDF）', '关闭标签页']) {
            assert.ok(titles.includes(entry), `${entry} is offered: ${titles.join()}`);
        }
    });
});

test('the status bar shows a GBK file with CR LF breaks as a badge naming the encoding, and CRLF', async (t) => {
    const file = path.join(repoRoot, 'tests/fixtures/encodings/sample.gbk.md');
    const copy = home.file('notes/sample.gbk.md');
    copyFileSync(file, copy);
    await withApp(t, home, { args: [copy] }, async (app) => {
        const badge = await waitFor(
            () =>
                app.execute(() => {
                    const items = [...document.querySelectorAll('.statusbar > span')];
                    const encoding = items.at(-2);
                    return encoding?.textContent === 'GBK' && {
                        badge: encoding.classList.contains('statusbar-badge'),
                        title: encoding.title,
                        lineEnding: items.at(-1).textContent,
                    };
                }),
            { what: 'the encoding in the status bar' },
        );
        assert.deepEqual(badge, { badge: true, title: '检测到原文件为 GBK，保存时将转为 UTF-8', lineEnding: 'CRLF' });
    });
});

test('the toolbar heading menu opens below the toolbar and its entry changes the line', async (t) => {
    const file = home.file('notes/heading.md', '# Title');
    await withApp(t, home, { args: [file] }, async (app) => {
        const mouse = pointer(home);
        await editAtEnd(app, mouse, '# Title');
        mouse.click(await screenPointOf(app, '.toolbar-heading-button'));
        const entry = await waitFor(
            () =>
                app.execute(() => {
                    const item = [...document.querySelectorAll('.toolbar-heading-entry')].find((e) => e.textContent.includes('标题 2'));
                    if (!item) return false;
                    // Visible, not clipped by the toolbar: the point at its centre is the entry itself.
                    const box = item.getBoundingClientRect();
                    return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('.toolbar-heading-entry') === item;
                }),
            { what: 'the heading menu to show its entries' },
        );
        assert.equal(entry, true);
        mouse.click(await screenPointOf(app, '.toolbar-heading-entry:nth-child(3)'));
        await waitFor(() => app.execute(() => document.querySelector('.toolbar-heading-button').textContent === 'H2'), {
            what: 'the button to read H2',
        });
        mouse.keys('ctrl+s');
        await waitFor(() => readFileSync(file, 'utf8') === '## Title', { what: 'the level-2 heading on disk' });
    });
});

test('copying the file path from the file menu puts the active document path on the clipboard', async (t) => {
    const file = home.file('notes/path to copy.md', 'text');
    await withApp(t, home, { args: [file] }, async (app) => {
        const mouse = pointer(home);
        await editAtEnd(app, mouse, 'text');
        const index = await clickUntil(
            app,
            mouse,
            '.menu:nth-child(1) .menu-button',
            async () => {
                const at = await app.execute(() => {
                    const entries = [...document.querySelectorAll('.menu-popup .menu-entry')];
                    return entries.length === 0 ? null : entries.findIndex((entry) => entry.textContent.includes('复制文件路径'));
                });
                if (at === -1) throw new GaveUp('the file menu has no entry to copy the path');
                return at !== null && at + 1;
            },
            'the file menu',
        );
        mouse.click(await screenPointOf(app, `.menu-popup .menu-entry:nth-child(${index})`));
        // Another program reads it, as a paste elsewhere would.
        const copied = await waitFor(
            () => {
                const read = spawnSync('xclip', ['-selection', 'clipboard', '-o'], { env: home.env, encoding: 'utf8', timeout: 5_000 });
                return read.status === 0 && read.stdout === file && read.stdout;
            },
            { what: 'the path on the clipboard' },
        );
        assert.equal(copied, file);
    });
});

test('Ctrl+A outside the editor selects the rendered preview', async (t) => {
    const file = home.file('notes/preview.md', '# Seen\n\nin the preview');
    await withApp(t, home, { args: [file] }, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        await waitFor(() => app.execute(() => document.querySelector('.preview-scroll h1')?.textContent === 'Seen'), {
            what: 'the preview to show the document',
        });
        mouse.click(await screenPointOf(app, '.statusbar-spacer'));
        mouse.keys('ctrl+a');
        await waitFor(() => app.execute(() => window.getSelection().toString().includes('in the preview')), {
            what: 'the preview to be selected',
        });
    });
});
