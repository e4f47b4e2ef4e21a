// The editor in the real engine: Markdown keys, redo on both bindings, and the context menu's
// clipboard entries through the system clipboard.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { makeCorpus } from '../fixtures/preview/corpus.mjs';
import { focusEditor, press, restartInSourceLanguage, typeAtEnd } from './support/editing.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const shown = (app) => app.execute(() => [...document.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));

test('Enter continues a list, undo takes it back, both redo keys bring it again', async (t) => {
    const doc = home.file('keys/a.md', '- one');
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'one' });
        await typeAtEnd(app, ['Enter', 't', 'w', 'o']);
        const typed = await shown(app);
        await press(app, ['Control', 'z']);
        const undone = await shown(app);
        await press(app, ['Control', 'Shift', 'z']);
        const redone = await shown(app);
        await press(app, ['Control', 'z']);
        await press(app, ['Control', 'y']);
        return { typed, undone, redone, again: await shown(app) };
    });
    assert.deepEqual(value, { typed: '- one\n- two', undone: '- one', redone: '- one\n- two', again: '- one\n- two' });
});

test('cut and paste from the context menu move text through the system clipboard', async (t) => {
    const doc = home.file('clip/a.md', 'keep MOVE end');
    // Real clicks: the page may use the clipboard only in answer to the user's own input.
    const menuEntry = async (app, label) => {
        const item = await app.browser.$(`//button[contains(@class, "context-menu-item")][span[text()="${label}"]]`);
        if (!(await item.isExisting())) return false;
        await item.click();
        return true;
    };
    // The menu itself opens from a script's event: a real right click would move the selection first.
    const openMenu = (app) =>
        app.execute(() => {
            const content = document.querySelector('.cm-content');
            content.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 120 }));
            return true;
        });
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await restartInSourceLanguage(app);
        await focusEditor(app, { text: 'MOVE' });
        // Select "MOVE " with the keyboard: Home, five to the right, then five more with Shift.
        await press(app, ['Home']);
        for (let i = 0; i < 5; i++) await press(app, ['ArrowRight']);
        for (let i = 0; i < 5; i++) await press(app, ['Shift', 'ArrowRight']);
        await openMenu(app);
        await waitFor(() => menuEntry(app, '剪切'), { what: 'the cut entry' });
        const afterCut = await waitFor(async () => {
            const text = await shown(app);
            return text !== 'keep MOVE end' && text;
        }, { what: 'the cut' });
        await press(app, ['End']);
        await openMenu(app);
        await waitFor(() => menuEntry(app, '粘贴'), { what: 'the paste entry' });
        const afterPaste = await waitFor(async () => {
            const text = await shown(app);
            return text !== afterCut && text;
        }, { what: 'the paste' });
        return { afterCut, afterPaste };
    });
    assert.deepEqual(value, { afterCut: 'keep end', afterPaste: 'keep endMOVE ' });
});

test('a cut the engine refuses to put on the clipboard keeps the text and says so', async (t) => {
    const doc = home.file('clip/refused.md', 'keep this');
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await restartInSourceLanguage(app);
        await focusEditor(app, { text: 'keep' });
        await press(app, ['Control', 'a']);
        // A script's click is no user input, so the engine refuses the clipboard write it leads to.
        await app.execute(() => {
            document
                .querySelector('.cm-content')
                .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 120 }));
        });
        await waitFor(() => app.execute(() => document.querySelector('.context-menu-item') !== null), { what: 'the menu' });
        await app.execute(() => document.querySelector('.context-menu-item').click());
        const notice = await waitFor(() => app.execute(() => document.querySelector('.cloud-toast')?.textContent), {
            what: 'the failure notice',
        });
        return { notice, text: await shown(app) };
    });
    assert.match(value.notice, /复制失败：系统剪贴板被其它程序占用或未授权/);
    assert.equal(value.text, 'keep this');
});

test('a document far above 200,000 characters keeps Markdown editing: highlighting and list continuation', async (t) => {
    const doc = home.file('large/list.md', `# Long list\n\n${'- an item of the long list\n'.repeat(8_000)}- last`);
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'Long list' });
        // The highlighter draws the heading in a span of its own.
        const highlighted = await app.execute(() =>
            [...document.querySelectorAll('.cm-line span')].some((span) => span.textContent.endsWith('Long list')),
        );
        await press(app, ['Control', 'End']);
        // The parser reaches the end in the background; the list mark is drawn highlighted then.
        await waitFor(() => app.execute(() => document.querySelector('.cm-line:last-child span')?.textContent === '-'), {
            what: 'the highlighted last list item',
        });
        await press(app, ['Enter', 'n', 'e', 'x', 't']);
        const tail = await waitFor(
            () =>
                app.execute(() => {
                    const lines = [...document.querySelectorAll('.cm-line')].map((line) => line.textContent);
                    return lines.at(-1) === '- next' && lines.slice(-2);
                }),
            { what: 'the typed list item' },
        );
        return { highlighted, tail };
    });
    assert.deepEqual(value, { highlighted: true, tail: ['- last', '- next'] });
});

test('far down a 5 MB document the text typed is highlighted, lists continue and completion opens', async (t) => {
    const doc = home.file('large/five.md', `${makeCorpus(5_000_000, 5)}\n\n# Near the end\n\n- alpha\n- beta`);
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await waitFor(() => app.execute(() => document.querySelector('.editor-host .cm-line') !== null), {
            ms: 60_000,
            what: 'the document',
        });
        await focusEditor(app);
        await press(app, ['Control', 'End']);
        // The parser reaches the end in the background; the list mark is drawn highlighted then.
        await waitFor(() => app.execute(() => document.querySelector('.cm-line:last-child span')?.textContent === '-'), {
            ms: 60_000,
            what: 'the highlighted last list item',
        });
        await press(app, ['Enter']);
        // One key at a time: keys given together are held together, and a repeated one would be lost.
        for (const key of 'gamma **bold** :smi') await press(app, [key]);
        const offered = await waitFor(
            () => app.execute(() => document.querySelector('.cm-tooltip-autocomplete li .cm-completionLabel')?.textContent),
            { what: 'the completion list' },
        );
        await press(app, ['Escape']);
        const shownText = await app.execute(() => {
            const lines = [...document.querySelectorAll('.cm-line')];
            const spans = (line) => [...(line?.querySelectorAll('span') ?? [])].map((span) => span.textContent);
            const heading = lines.find((line) => line.textContent === '# Near the end');
            return {
                tail: lines.slice(-2).map((line) => line.textContent),
                headingHighlighted: spans(heading).some((text) => text.endsWith('Near the end')),
                // Both pairs of marks drawn apart from the text they enclose.
                boldHighlighted: spans(lines.at(-1)).filter((text) => text === '**').length === 2,
            };
        });
        return { offered, ...shownText };
    });
    assert.deepEqual(value, {
        offered: ':smile:',
        tail: ['- beta', '- gamma **bold** :smi'],
        headingHighlighted: true,
        boldHighlighted: true,
    });
});

test('keys typed into a 10 MB document as soon as it shows are in the document and saved', async (t) => {
    const paragraph = 'A paragraph of a very large document, with **strong** and `code` in it.\n\n';
    const text = `# Huge\n\n${paragraph.repeat(Math.ceil(10_000_000 / paragraph.length))}`;
    const doc = home.file('large/huge.md', text);
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await waitFor(() => app.execute(() => document.querySelector('.editor-host .cm-line')?.textContent === '# Huge'), {
            ms: 60_000,
            what: 'the first line of the document',
        });
        // No click first: the view that shows the document already has the keyboard.
        await press(app, ['Q', 'u', 'i', 'c', 'k', ' ']);
        const firstLine = await waitFor(
            () => app.execute(() => document.querySelector('.editor-host .cm-line')?.textContent?.startsWith('Quick') && document.querySelector('.editor-host .cm-line').textContent),
            { ms: 60_000, what: 'the typed keys in the view' },
        );
        await press(app, ['Control', 's']);
        const saved = await waitFor(() => readFileSync(doc, 'utf8').startsWith('Quick ') && readFileSync(doc, 'utf8').length, {
            ms: 60_000,
            what: 'the typed keys on disk',
        });
        return { firstLine, saved };
    });
    assert.deepEqual(value, { firstLine: 'Quick # Huge', saved: text.length + 'Quick '.length });
});
