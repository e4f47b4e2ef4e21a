// Saving as the user meets it: autosave after the pause and never for an untitled document, undo that
// stays inside its own tab, a file changed by another program that autosave leaves alone, and a save
// onto a full disk that fails visibly and keeps the old file.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor, handOver, mtimeOf, noticeText, press, restartInSourceLanguage, typeAtEnd } from './support/editing.mjs';

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

test('autosave writes once, about a second after the last key', async (t) => {
    const doc = home.file('auto/a.md', '# auto\n');
    const writes = [];
    const { value: lastKey } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'auto' });
        let last = mtimeOf(doc);
        const watch = setInterval(() => {
            const now = mtimeOf(doc);
            if (now !== last) {
                writes.push({ at: Date.now(), text: readFileSync(doc, 'utf8') });
                last = now;
            }
        }, 20);
        try {
            for (const key of ['a', 'b', 'c', 'd']) {
                await typeAtEnd(app, key);
                await delay(400);
            }
            const lastKey = Date.now() - 400;
            await delay(2500);
            return lastKey;
        } finally {
            clearInterval(watch);
        }
    });
    assert.equal(writes.length, 1, `one write, saw ${JSON.stringify(writes)}`);
    assert.equal(writes[0].text, '# auto\nabcd');
    // Typing every 400 ms never let the pause run out; the write waited for the pause after the last key.
    assert.ok(writes[0].at - lastKey >= 800, `written ${writes[0].at - lastKey} ms after the last key`);
});

test('an untitled document is never autosaved', async (t) => {
    const before = readdirSync(home.home, { recursive: true });
    const { value } = await withApp(t, home, {}, async (app) => {
        await app.browser.$('.editor-empty .primary-btn').click();
        await focusEditor(app);
        await press(app, 'untitled text');
        await delay(2500);
        return app.execute(() => ({
            text: document.querySelector('.cm-content').textContent,
            dialogs: document.querySelectorAll('.modal-backdrop, .overlay').length,
        }));
    });
    assert.deepEqual(value, { text: 'untitled text', dialogs: 0 });
    const written = readdirSync(home.home, { recursive: true }).filter((entry) => !before.includes(entry));
    assert.deepEqual(
        written.filter((entry) => entry.endsWith('.md')),
        [],
        'no document file appeared',
    );
});

test('undo right after switching tabs leaves both documents unchanged on disk', async (t) => {
    const first = home.file('undo/first.md', 'first text\n');
    const second = home.file('undo/second.md', 'second text\n');
    const { value } = await withApp(t, home, { args: [first] }, async (app) => {
        await focusEditor(app, { text: 'first text' });
        await typeAtEnd(app, 'typed in first');
        // Switch before the autosave pause is over: the first tab stays unsaved.
        await handOver(app, second);
        await focusEditor(app, { text: 'second text' });
        await press(app, ['Control', 'z']);
        await press(app, ['Control', 'z']);
        await press(app, ['Control', 's']);
        await delay(2000);
        return app.execute(() => document.querySelector('.cm-content').textContent);
    });
    assert.equal(value, 'second text');
    assert.equal(readFileSync(first, 'utf8'), 'first text\n');
    assert.equal(readFileSync(second, 'utf8'), 'second text\n');
});

test('a file changed by another program just before an autosave is not overwritten', async (t) => {
    const doc = home.file('external/a.md', 'mine\n');
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await restartInSourceLanguage(app);
        await focusEditor(app, { text: 'mine' });
        await typeAtEnd(app, ' edited');
        writeFileSync(doc, 'written by another program\n');
        await delay(2500);
        return {
            notice: await noticeText(app),
            shown: await app.execute(() => document.querySelector('.cm-content').textContent),
        };
    });
    assert.equal(readFileSync(doc, 'utf8'), 'written by another program\n');
    assert.equal(value.shown, 'mine edited');
    assert.match(value.notice ?? '', /文件已被其它程序修改/);
});

test('a save onto a full disk fails visibly and the old file keeps its bytes', async (t) => {
    const mount = home.path('full');
    mkdirSync(mount, { recursive: true });
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', mount]);
    t.after(() => execFileSync('umount', [mount]));
    const doc = path.join(mount, 'a.md');
    writeFileSync(doc, 'old bytes\n');
    // Fill every free block, so that not even one new block is left for the save's new file.
    try {
        writeFileSync(path.join(mount, 'filler'), Buffer.alloc(128 * 1024));
    } catch {
        // ENOSPC once the disk is full: what is written stays
    }
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await restartInSourceLanguage(app);
        await focusEditor(app, { text: 'old bytes' });
        await typeAtEnd(app, 'new bytes');
        await press(app, ['Control', 's']);
        return waitFor(async () => (await noticeText(app)) ?? undefined, { what: 'the failure notice' });
    });
    assert.match(value, /保存失败：.*No space left on device/);
    assert.equal(readFileSync(doc, 'utf8'), 'old bytes\n');
    assert.deepEqual(
        readdirSync(mount).sort(),
        ['a.md', 'filler'],
        'no temporary file is left behind',
    );
});

test('quitting with an unsaved document asks, and "save and quit" writes it before the program ends', async (t) => {
    const doc = home.file('quit/a.md', 'before\n');
    const { value, ending } = await withApp(t, home, { args: [doc] }, async (app) => {
        // Nothing may save behind the dialog's back: autosave is switched off for this run.
        await restartInSourceLanguage(app, { autoSave: false });
        await focusEditor(app, { text: 'before' });
        await typeAtEnd(app, 'after');
        await app.execute(() => window.__zuvra.emit('tray:request-quit', null));
        const title = await waitFor(
            () => app.execute(() => document.querySelector('.quit-dialog .dialog-title')?.textContent),
            { what: 'the quit dialog' },
        );
        const onDiskWhileAsking = readFileSync(doc, 'utf8');
        try {
            await app.browser.$('.quit-dialog .btn.primary').click();
        } catch {
            // the program may be gone before the click is answered
        }
        // The program saves, then ends itself; ending the session first would cut the save short.
        await waitFor(() => readFileSync(doc, 'utf8') === 'before\nafter', { what: 'the save before quitting' });
        await waitFor(
            async () => {
                try {
                    await app.execute(() => true);
                    return false;
                } catch {
                    return true;
                }
            },
            { what: 'the program to end' },
        );
        return { title, onDiskWhileAsking };
    });
    assert.deepEqual(value, { title: '有 1 个文档还没保存', onDiskWhileAsking: 'before\n' });
    assert.equal(readFileSync(doc, 'utf8'), 'before\nafter');
    assert.equal(ending.code, 0);
});
