// The search panel in the real program, driven by real keys and clicks: a workspace folder searched
// through the native engine, the counts line, a click on a hit that opens its file and selects exactly
// the matched characters (emoji or a byte-order mark before them included), a search of the current document, and the
// engine's own text for a bad expression.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { after, before, test } from 'node:test';
import { GaveUp, waitFor, withApp } from './harness.mjs';
import { clickUntil, makeDesktopHome, pointer, waitForFocus } from './support/pointer.mjs';
import { openFromRecent } from './support/workspace.mjs';

let home;
before(async () => {
    home = await makeDesktopHome();
});
after(() => home?.dispose());

const EMOJI_BEFORE = '😀😀 find 🎉 ';

/** What the panel lists: each group as "name count | path line", each row as "line:matched text". */
const panelGroups = (app) =>
    app.execute(() =>
        [...document.querySelectorAll('.search-group')].map((group) => [
            `${group.querySelector('.file-name').textContent} ${group.querySelector('.count').textContent} | ${group.querySelector('.search-group-path').textContent}`,
            ...[...group.querySelectorAll('.search-result-row')].map(
                (row) => `${row.querySelector('.line-no').textContent}:${row.querySelector('mark').textContent}`,
            ),
        ]),
    );

/**
 * Marks the `nth` row (from 0) of line `line` in the group of `fileName` as the next click's target;
 * answers its selector.
 */
async function row(app, fileName, line, nth = 0) {
    const found = await app.execute(
        (fileName, line, nth) => {
            document.querySelector('[data-e2e-target]')?.removeAttribute('data-e2e-target');
            const group = [...document.querySelectorAll('.search-group')].find(
                (g) => g.querySelector('.file-name').textContent === fileName,
            );
            const rows = [...(group?.querySelectorAll('.search-result-row') ?? [])].filter(
                (r) => r.querySelector('.line-no').textContent === String(line),
            );
            rows[nth]?.setAttribute('data-e2e-target', '');
            return rows[nth] !== undefined;
        },
        fileName,
        line,
        nth,
    );
    assert.ok(found, `a row of ${fileName} line ${line}`);
    return '[data-e2e-target]';
}

/**
 * The editor's selection as the user sees it: the active tab, the text of its line before the
 * selection, the selected text, and the cursor the status bar shows; null while the editor has no focus.
 */
const editorSelection = (app) =>
    app.execute(() => {
        const selection = getSelection();
        if (!document.activeElement?.closest('.cm-editor') || selection.rangeCount === 0) return null;
        const range = selection.getRangeAt(0);
        const line = range.startContainer.parentElement?.closest('.cm-line');
        if (!line) return null;
        const before = document.createRange();
        before.setStart(line, 0);
        before.setEnd(range.startContainer, range.startOffset);
        return {
            tab: document.querySelector('.tab.active')?.title ?? null,
            before: before.toString(),
            selected: selection.toString(),
            cursor: [...document.querySelectorAll('.statusbar span')].map((s) => s.textContent).find((t) => t.startsWith('行 ')) ?? null,
        };
    });

/** Clicks the hit row and waits until the editor shows `expected` selected. */
async function jumpTo(app, mouse, selector, expected, what) {
    return clickUntil(
        app,
        mouse,
        selector,
        async () => {
            const now = await editorSelection(app);
            return isDeepStrictEqual(now, expected) && now;
        },
        what,
    );
}

/** Presses the find-in-folder keys until the search panel is open with its field focused. */
async function openSearchPanel(app, mouse) {
    await waitFor(
        () => {
            mouse.keys('ctrl+shift+f');
            return app.execute(() => document.activeElement?.classList.contains('search-input'));
        },
        { what: 'the search panel to open focused' },
    );
}

/** Clicks the panel's regular-expression box until it is ticked. */
async function tickExpressionBox(app, mouse) {
    await clickUntil(
        app,
        mouse,
        '.search-options label:nth-child(3) input',
        () => app.execute(() => document.querySelector('.search-options label:nth-child(3) input').checked),
        'the expression box',
    );
}

/** Places the cursor in the search field and replaces its text with `text`, then presses Enter. */
async function searchFor(app, mouse, text) {
    await clickUntil(app, mouse, '.search-input', () => app.execute(() => document.activeElement?.classList.contains('search-input')), 'the search field');
    mouse.keys('ctrl+a', 'BackSpace');
    mouse.type(text);
    await waitFor(() => app.execute((text) => document.querySelector('.search-input').value === text, text), { what: `the query ${text}` });
    mouse.keys('Return');
}

test('a folder search lists the hits by file and a click selects the very match, also after emoji and in another file', async (t) => {
    const ws = home.path('proj');
    home.file('proj/a.md', '# A\nalpha needle one\n');
    home.file('proj/notes/emoji.md', `title\n${EMOJI_BEFORE}needle here\nplain needle and needle\n`);
    // Saved with a byte-order mark: the engine keeps it as the line's first character, the editor does not.
    home.file('proj/bom.md', '\uFEFFneedle first\n');
    home.file('proj/pic.png', 'needle');
    home.file('proj/node_modules/dep.md', 'needle');
    mkdirSync(path.join(ws, '.git'), { recursive: true });
    home.file('proj/.git/HEAD.md', 'needle');
    const a = path.join(ws, 'a.md');
    const bom = path.join(ws, 'bom.md');
    const emoji = path.join(ws, 'notes', 'emoji.md');

    await withApp(t, home, {}, async (app) => {
        await openFromRecent(app, ws);
        await waitForFocus(app);
        const mouse = pointer(home);

        // The find-in-folder keys swap the file tree for the panel, its field focused.
        await openSearchPanel(app, mouse);
        assert.equal(await app.execute(() => document.querySelector('.sidebar-title').textContent), '全文搜索');
        mouse.type('needle');
        mouse.keys('Return');

        const notice = await waitFor(
            async () => {
                const shown = await app.execute(() => ({
                    notice: document.querySelector('.search-notice')?.textContent ?? null,
                    error: document.querySelector('.search-error')?.textContent ?? null,
                }));
                if (shown.error !== null) throw new GaveUp(`the search failed: ${shown.error}`);
                return shown.notice ?? false;
            },
            { what: 'the counts line' },
        );
        assert.equal(notice, '扫描 3 个文件，命中 5 处');
        const groups = await panelGroups(app);
        assert.deepEqual(
            [...groups].sort((x, y) => x[0].localeCompare(y[0])),
            [
                ['a.md 1 | ' + ws, '2:needle'],
                ['bom.md 1 | ' + ws, '1:needle'],
                ['emoji.md 3 | ' + path.join(ws, 'notes'), '2:needle', '3:needle', '3:needle'],
            ],
        );

        // A hit in a file not yet open: the file opens, and exactly its match is selected.
        const col = (before) => `行 ${before.line}，列 ${before.text.length + 'needle'.length + 1}`;
        await jumpTo(
            app,
            mouse,
            await row(app, 'emoji.md', 2),
            { tab: emoji, before: EMOJI_BEFORE, selected: 'needle', cursor: col({ line: 2, text: EMOJI_BEFORE }) },
            'the emoji line hit selected',
        );

        // The second hit of a line selects the second occurrence.
        await jumpTo(
            app,
            mouse,
            await row(app, 'emoji.md', 3, 1),
            { tab: emoji, before: 'plain needle and ', selected: 'needle', cursor: col({ line: 3, text: 'plain needle and ' }) },
            'the second hit of line 3 selected',
        );

        // A hit in another file opens that file.
        await jumpTo(
            app,
            mouse,
            await row(app, 'a.md', 2),
            { tab: a, before: 'alpha ', selected: 'needle', cursor: col({ line: 2, text: 'alpha ' }) },
            'the hit in a.md selected',
        );

        // A file with a byte-order mark: the selection starts at the line's first character all the same.
        await jumpTo(
            app,
            mouse,
            await row(app, 'bom.md', 1),
            { tab: bom, before: '', selected: 'needle', cursor: col({ line: 1, text: '' }) },
            'the hit in bom.md selected',
        );

        // Back to the first file, open in its tab by now.
        await jumpTo(
            app,
            mouse,
            await row(app, 'emoji.md', 3, 0),
            { tab: emoji, before: 'plain ', selected: 'needle', cursor: col({ line: 3, text: 'plain ' }) },
            'the first hit of line 3 selected',
        );
        assert.deepEqual(await app.execute(() => [...document.querySelectorAll('.tab')].map((tab) => tab.title)), [emoji, a, bom]);

        // The current document: found in the page, grouped under its own label.
        await clickUntil(
            app,
            mouse,
            '.scope-btn:nth-child(2)',
            () => app.execute(() => document.querySelector('.scope-btn.active')?.textContent === '当前文档'),
            'the document scope',
        );
        await searchFor(app, mouse, 'needle');
        const inDocument = await waitFor(
            async () => {
                const now = await panelGroups(app);
                return now.length === 1 && now[0][0].startsWith('(当前文档)') && now;
            },
            { what: 'the document hits' },
        );
        assert.deepEqual(inDocument, [['(当前文档) 3 | emoji.md', '2:needle', '3:needle', '3:needle']]);
        assert.equal(await app.execute(() => document.querySelector('.search-notice')), null);
        await jumpTo(
            app,
            mouse,
            await row(app, '(当前文档)', 2),
            { tab: emoji, before: EMOJI_BEFORE, selected: 'needle', cursor: col({ line: 2, text: EMOJI_BEFORE }) },
            'the document hit selected',
        );

        // A bad expression: the engine's own text, and no list.
        await clickUntil(
            app,
            mouse,
            '.scope-btn:nth-child(1)',
            () => app.execute(() => document.querySelector('.scope-btn.active')?.textContent === '当前文件夹'),
            'the folder scope',
        );
        await tickExpressionBox(app, mouse);
        await searchFor(app, mouse, 'a(');
        const failure = await waitFor(() => app.execute(() => document.querySelector('.search-error')?.textContent ?? false), {
            what: 'the error line',
        });
        assert.match(failure, /^无效的搜索表达式：\S/);
        assert.deepEqual(await panelGroups(app), []);
        assert.equal(await app.execute(() => document.querySelector('.search-results .tree-empty')?.textContent), '没有匹配结果');

        // Escape in the field closes the panel; the workspace tree is back.
        mouse.keys('Escape');
        await waitFor(() => app.execute((name) => document.querySelector('.sidebar-title')?.textContent === name, 'proj'), {
            what: 'the file tree back',
        });
    });
});

test('when the engine gives up on a costly line, the counts line says the results may be incomplete', async (t) => {
    const ws = home.path('costly');
    home.file('costly/a.md', `${'a'.repeat(400)}!\nneedle\n`);
    await withApp(t, home, {}, async (app) => {
        await openFromRecent(app, ws);
        await waitForFocus(app);
        const mouse = pointer(home);
        await openSearchPanel(app, mouse);
        await tickExpressionBox(app, mouse);
        await clickUntil(app, mouse, '.search-input', () => app.execute(() => document.activeElement?.classList.contains('search-input')), 'the search field');
        mouse.type('(a|a)+$|needle');
        mouse.keys('Return');
        const notice = await waitFor(
            () => app.execute(() => document.querySelector('.search-notice')?.textContent ?? false),
            { what: 'the counts line', ms: 60_000 },
        );
        assert.equal(notice, '扫描 1 个文件，命中 1 处，部分行过于复杂，结果可能不完整');
        assert.deepEqual(await panelGroups(app), [['a.md 1 | ' + ws, '2:needle']]);
    });
});
