// Completion while typing in the real editor: emoji short codes, and image files beside the document for
// the target of an image link, accepted with Enter. What the editor holds is read back from the document
// file, which autosave writes.

import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { savedText } from './support/editorDocument.mjs';
import { focusEditor } from './support/editing.mjs';

// A home for each test: nothing of one run (session, recent files) reaches the next.
let home;
beforeEach(async () => {
    home = await makeHome();
    home.file('notes/images/.keep', '');
    home.file('notes/cover.png', 'not really a picture');
    home.file('notes/my pictures/a.png', '');
    home.file('notes/other.md', '# Other');
});
afterEach(() => home?.dispose());

async function typeInEditor(app, keys) {
    await focusEditor(app);
    await app.browser.keys(keys);
}

/**
 * Waits until the open completion list shows exactly `labels`, in this order, and a little longer:
 * the editor library ignores Enter for the first 75 ms of a list, against accepting by accident.
 */
async function offers(app, labels) {
    await waitFor(
        () =>
            app.execute((wanted) => {
                const shown = [...document.querySelectorAll('.cm-tooltip-autocomplete li .cm-completionLabel')].map(
                    (label) => label.textContent,
                );
                return JSON.stringify(shown) === JSON.stringify(wanted);
            }, labels),
        { what: `the completion list to offer ${labels.join(', ')}` },
    );
    await new Promise((resolve) => setTimeout(resolve, 200));
}

test('an image path completes from the document folder and closes the link once', async (t) => {
    const doc = home.file('notes/doc.md', '');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await typeInEditor(app, ['!', '[', ']', '(']);
        // Bracket closing has put the ")" already; the list shows folders first, then images only.
        await offers(app, ['images/', 'my pictures/', 'cover.png']);
        await app.browser.keys(['c']);
        await offers(app, ['cover.png']);
        await app.browser.keys(['Enter']);
        await app.browser.keys([' ', 'e', 'n', 'd']);
        assert.equal(await savedText(doc, (text) => text.endsWith('end'), 'the link on disk'), '![](cover.png) end');
    });
});

test('a folder with a space completes with %20 and lists its entries next', async (t) => {
    const doc = home.file('notes/folders.md', '');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await typeInEditor(app, ['!', '[', 'x', ']', '(', 'm']);
        await offers(app, ['my pictures/']);
        await app.browser.keys(['Enter']);
        // The target stays open: the next key lists the folder's entries.
        await app.browser.keys(['a']);
        await offers(app, ['a.png']);
        await app.browser.keys(['Enter']);
        assert.equal(
            await savedText(doc, (text) => text.includes('a.png'), 'the link on disk'),
            '![x](my%20pictures/a.png)',
        );
    });
});

test('accepting a folder lists its entries at once, and its sub-folder after it', async (t) => {
    home.file('notes/my pictures/deeper/b.png', '');
    const doc = home.file('notes/levels.md', '');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await typeInEditor(app, ['!', '[', ']', '(', 'm']);
        await offers(app, ['my pictures/']);
        await app.browser.keys(['Enter']);
        // No further key: the next level is offered as soon as the folder is in.
        await offers(app, ['deeper/', 'a.png']);
        await app.browser.keys(['Enter']);
        await offers(app, ['b.png']);
        await app.browser.keys(['Enter']);
        assert.equal(
            await savedText(doc, (text) => text.includes('b.png'), 'the link on disk'),
            '![](my%20pictures/deeper/b.png)',
        );
    });
});

test('a colon and a short code complete to the emoji', async (t) => {
    const doc = home.file('notes/emoji.md', '');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await typeInEditor(app, ['H', 'i', ' ', ':', 't', 'a']);
        await offers(app, [':tada:']);
        await app.browser.keys(['Enter']);
        assert.equal(await savedText(doc, (text) => text.includes('🎉'), 'the emoji on disk'), 'Hi 🎉');
    });
});
