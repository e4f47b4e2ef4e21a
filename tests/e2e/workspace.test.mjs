// The workspace in the real program: a folder opened from the recent list, entries created, renamed,
// moved by dragging and deleted from the tree, each checked on the disk; and a folder of ten thousand
// files that opens while the page keeps answering.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { windowNamed, xdotoolIn } from './support/desktop.mjs';
import { press } from './support/editing.mjs';
import { menuItem, openFromRecent } from './support/workspace.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const xdotool = (...args) => xdotoolIn(home, ...args);


/** Answers the native question box titled `title` with Return (its confirming button) or Escape. */
async function answerBox(title, key) {
    const id = await windowNamed(home, title);
    xdotool('windowfocus', '--sync', id);
    xdotool('key', key);
}

/** The tree's rows in order, as "d:" or "f:" and the name. */
const treeRows = (app) =>
    app.execute(() =>
        [...document.querySelectorAll('.tree-row')]
            .sort((a, b) => a.offsetTop - b.offsetTop)
            .map((row) => `${row.dataset.dir === 'true' ? 'd' : 'f'}:${row.querySelector('.tree-name, input')?.textContent ?? row.querySelector('input')?.value}`),
    );

const rowSelector = (name) =>
    `//div[contains(concat(" ", @class, " "), " tree-row ")][.//span[@class="tree-name" and text()="${name}"]]`;
const row = (app, name) => app.browser.$(rowSelector(name));

const tabPaths = (app) => app.execute(() => [...document.querySelectorAll('.tab')].map((tab) => tab.title));

/** The tabs' paths once one of them is `expected`: the page learns of a rename after the disk does. */
const tabPathsWith = (app, expected) =>
    waitFor(
        async () => {
            const paths = await tabPaths(app);
            return paths.includes(expected) && paths;
        },
        { what: `a tab of ${expected}` },
    );

test('a recent folder opens as the workspace: folders first, hidden entries left out, and it moves to the top', async (t) => {
    const ws = home.path('shown');
    for (const name of ['b.md', 'a.md', 'pic.png', '.hidden.md']) home.file(path.join('shown', name), name);
    for (const name of ['notes', 'node_modules', '.git', 'dist']) mkdirSync(path.join(ws, name), { recursive: true });
    home.file('shown/notes/inner.md', 'inner');
    const { value } = await withApp(t, home, {}, async (app) => {
        await openFromRecent(app, ws);
        await waitFor(async () => (await treeRows(app)).length === 4, { what: 'the rows' });
        const rows = await treeRows(app);
        await (await row(app, 'notes')).click();
        await waitFor(async () => (await treeRows(app)).includes('f:inner.md'), { what: 'the opened folder' });
        // A file that is not Markdown is only selected.
        await (await row(app, 'pic.png')).click();
        const afterPng = await app.execute(() => ({
            tabs: document.querySelectorAll('.tab').length,
            selected: document.querySelector('.tree-row.selected .tree-name')?.textContent,
        }));
        const recent = await app.execute(() => JSON.parse(localStorage.getItem('zuvra-markdown-recent')).state.folders.map((f) => f.path));
        return { rows, afterPng, recent };
    });
    assert.deepEqual(value.rows, ['d:notes', 'f:a.md', 'f:b.md', 'f:pic.png']);
    assert.deepEqual(value.afterPng, { tabs: 0, selected: 'pic.png' });
    assert.deepEqual(value.recent, [ws]);
});

test('create, rename, move by dragging and delete in the tree, checked on the disk', async (t) => {
    const ws = home.path('work');
    home.file('work/keep.md', 'keep');
    mkdirSync(path.join(ws, 'notes'));
    const { value } = await withApp(t, home, {}, async (app) => {
        await openFromRecent(app, ws);
        await waitFor(async () => (await treeRows(app)).length === 2, { what: 'the rows' });
        const steps = {};

        // Two new files named alike: the second takes a free number, and each opens in a tab.
        for (let n = 0; n < 2; n++) {
            await (await app.browser.$('.sidebar-header button[title="新建文件"]')).click();
            // The field takes the focus itself; typing goes there as the user's would.
            await (await app.browser.$('.new-item-input')).waitForDisplayed();
            await press(app, '笔记');
            await press(app, 'Enter');
        }
        await waitFor(() => existsSync(path.join(ws, '笔记 (2).md')), { what: 'the second new file' });
        steps.created = readdirSync(ws).sort();
        steps.tabsAfterCreate = await tabPathsWith(app, path.join(ws, '笔记 (2).md'));

        // Renaming from the row's menu.
        await waitFor(async () => (await treeRows(app)).includes('f:笔记 (2).md'), { what: 'the new row' });
        await (await row(app, '笔记 (2).md')).click({ button: 'right' });
        await menuItem(app, '重命名');
        // The whole name is selected in the field, so typing replaces it.
        await (await app.browser.$('.tree-rename-input')).waitForDisplayed();
        await press(app, 'moved.md');
        await press(app, 'Enter');
        await waitFor(() => existsSync(path.join(ws, 'moved.md')), { what: 'the renamed file' });
        steps.tabsAfterRename = await tabPathsWith(app, path.join(ws, 'moved.md'));

        // Dragging the file onto the folder row moves it there.
        await waitFor(async () => (await treeRows(app)).includes('f:moved.md'), { what: 'the renamed row' });
        const source = await row(app, 'moved.md');
        const target = await row(app, 'notes');
        await app.browser
            .action('pointer')
            .move({ origin: source })
            .down()
            .move({ origin: source, x: 10, y: 10, duration: 100 })
            .move({ origin: target, duration: 200 })
            .up()
            .perform();
        await waitFor(() => existsSync(path.join(ws, 'notes', 'moved.md')), { what: 'the moved file' });
        steps.tabsAfterMove = await tabPathsWith(app, path.join(ws, 'notes', 'moved.md'));

        // Deleting the folder asks first, then closes the tab of the document inside it.
        await (await row(app, 'notes')).click({ button: 'right' });
        await menuItem(app, '删除');
        await answerBox('删除确认', 'Return');
        await waitFor(() => !existsSync(path.join(ws, 'notes')), { what: 'the deleted folder' });
        await waitFor(async () => (await tabPaths(app)).length === 1, { what: 'the tab of the deleted file to close' });
        steps.tabsAfterDelete = await tabPaths(app);
        steps.rowsAfterDelete = await waitFor(async () => { const rows = await treeRows(app); return !rows.includes('d:notes') && rows; }, { what: 'the tree without the folder' });
        return steps;
    });
    assert.deepEqual(value.created, ['keep.md', 'notes', '笔记 (2).md', '笔记.md']);
    assert.deepEqual(value.tabsAfterCreate, [path.join(ws, '笔记.md'), path.join(ws, '笔记 (2).md')]);
    assert.deepEqual(value.tabsAfterRename, [path.join(ws, '笔记.md'), path.join(ws, 'moved.md')]);
    assert.deepEqual(value.tabsAfterMove, [path.join(ws, '笔记.md'), path.join(ws, 'notes', 'moved.md')]);
    assert.deepEqual(value.tabsAfterDelete, [path.join(ws, '笔记.md')]);
    assert.deepEqual(value.rowsAfterDelete, ['f:笔记.md', 'f:keep.md'], 'names in the Chinese collation order');
});

test('a folder of 10 000 files opens, draws only the rows in view and scrolls to the last one', async (t) => {
    const big = home.path('big');
    mkdirSync(big, { recursive: true });
    for (let n = 0; n < 10_000; n++) writeFileSync(path.join(big, `note-${String(n).padStart(5, '0')}.md`), '');
    const { value } = await withApp(t, home, {}, async (app) => {
        await openFromRecent(app, big);
        await waitFor(async () => (await treeRows(app)).length > 0, { ms: 60_000, what: 'the rows of the big folder' });
        const first = await app.execute(() => ({
            drawn: document.querySelectorAll('.tree-row').length,
            height: document.querySelector('.tree-rows')?.offsetHeight,
        }));
        // The page still answers at once: typing into the filter narrows the list.
        await app.execute(() => {
            const tree = document.querySelector('.file-tree');
            tree.scrollTop = tree.scrollHeight;
            tree.dispatchEvent(new Event('scroll'));
        });
        const last = await waitFor(
            async () => {
                const rows = await treeRows(app);
                return rows.includes('f:note-09999.md') && rows;
            },
            { what: 'the last row after scrolling' },
        );
        await (await app.browser.$('.sidebar-search')).setValue('note-0424');
        const filtered = await waitFor(
            async () => {
                const rows = await treeRows(app);
                return rows.length === 10 && rows;
            },
            { what: 'the filtered rows' },
        );
        return { first, lastDrawn: last.length, filtered };
    });
    assert.ok(value.first.drawn < 100, `only the rows in view are drawn (drew ${value.first.drawn})`);
    assert.equal(value.first.height, 10_000 * 28);
    assert.ok(value.lastDrawn < 100);
    assert.deepEqual(value.filtered, Array.from({ length: 10 }, (_, n) => `f:note-0424${n}.md`));
});
