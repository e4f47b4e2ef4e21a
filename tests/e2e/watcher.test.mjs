// Changes made to an open document's file by another program: the program notices them within a
// few seconds, shows what changed, and reloads the disk's text when asked; ignoring a change keeps
// the program quiet about that file.

import assert from 'node:assert/strict';
import { appendFileSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor } from './support/editing.mjs';
import { clickButton, speakChinese, waitForValue } from './support/session.mjs';

let home;
before(async (t) => {
    home = await makeHome();
    await speakChinese(t, home);
});
after(() => home?.dispose());

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The external-change dialog's texts, or null while it is not shown. */
const dialogOf = (app) =>
    app.execute(() => {
        const box = document.querySelector('.external-change-dialog');
        if (!box) return null;
        return {
            title: box.querySelector('.dialog-title')?.textContent,
            what: box.querySelector('.external-change-what')?.textContent,
            summary: box.querySelector('.external-change-summary')?.textContent ?? null,
            buttons: [...box.querySelectorAll('.dialog-actions button')].map((b) => b.textContent),
        };
    });

const click = (app, label) => clickButton(app, '.external-change-dialog', label);

const editorText = (app) => app.execute(() => document.querySelector('.editor-host .cm-content')?.textContent);

test('a line appended by another program is shown as a change and "重新加载" brings it into the editor', async (t) => {
    const doc = home.file('watch/notes.md', 'line one\n');
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'line one' });
        appendFileSync(doc, 'added by echo\n');
        const shown = await waitForValue(() => dialogOf(app), { ms: 10_000, what: 'the external-change dialog' });
        assert.ok(await click(app, '查看差异'));
        const diff = await app.execute(() =>
            [...document.querySelectorAll('.external-change-diff .diff-line')].map((line) => [line.className, line.textContent]),
        );
        assert.ok(await click(app, '重新加载'));
        await waitFor(async () => (await dialogOf(app)) === null, { what: 'the dialog to close' });
        const text = await waitFor(async () => ((await editorText(app))?.includes('added by echo') ? editorText(app) : false), {
            what: 'the reloaded text',
        });
        // Reloaded text is the file's own: nothing is written back.
        await delay(2500);
        return { shown, diff, text };
    });
    assert.deepEqual(value.shown, {
        title: '文件已被其它程序修改',
        what: 'notes.md 在编辑器外部被改动了。',
        summary: '磁盘版本与当前内容相比：新增 1 行，删除 0 行',
        buttons: ['查看差异', '忽略', '稍后处理', '重新加载'],
    });
    assert.deepEqual(value.diff, [['diff-line diff-add', '+added by echo']]);
    assert.equal(value.text, 'line oneadded by echo');
    assert.equal(readFileSync(doc, 'utf8'), 'line one\nadded by echo\n');
});

test('after "忽略" further changes of that file raise nothing', async (t) => {
    const doc = home.file('watch/quiet.md', 'first\n');
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'first' });
        appendFileSync(doc, 'second\n');
        await waitForValue(() => dialogOf(app), { ms: 10_000, what: 'the external-change dialog' });
        assert.ok(await click(app, '忽略'));
        appendFileSync(doc, 'third\n');
        await delay(7000);
        return { dialog: await dialogOf(app), text: await editorText(app) };
    });
    assert.deepEqual(value, { dialog: null, text: 'first' });
    assert.equal(readFileSync(doc, 'utf8'), 'first\nsecond\nthird\n');
});
