// Pasting images through the real X clipboard: the image lands beside the document in its ".assets"
// folder byte for byte, the link goes in at the cursor and the preview shows the image, a second paste within the same second keeps
// both images, and with the strategy "ask" the link goes into the document pasted in even when the user
// went to another tab while the question was open.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { clipboardOwners } from './support/clipboard.mjs';
import { focusEditor, press } from './support/editing.mjs';
import { makePng } from './support/png.mjs';
import { clickIn, openSettings } from './support/settingsDialog.mjs';

let home;
let png;
const clipboard = clipboardOwners(() => home);
before(async () => {
    home = await makeHome();
    // A real image of a few kilobytes, below the size from which re-encoding is tried.
    png = makePng(64, 48, 7);
});
afterEach(() => clipboard.releaseAll());
after(() => home?.dispose());

const editorText = (app) =>
    app.execute(() => [...document.querySelectorAll('.editor-host .cm-line')].map((line) => line.textContent).join('\n'));

const filesIn = (folder) => {
    try {
        return readdirSync(folder).sort();
    } catch {
        return [];
    }
};

test('a pasted PNG is stored in the document\'s .assets folder byte for byte and linked at the cursor', async (t) => {
    const doc = home.file('docs/我的 笔记.md', '# 标题\n');
    const assets = home.path('docs', '我的 笔记.assets');
    await clipboard.offer('image/png', png);
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: '标题' });
        await press(app, ['Control', 'End']);
        await press(app, ['Control', 'v']);
        const [name] = await waitFor(() => filesIn(assets).length === 1 && filesIn(assets), { what: 'the stored image' });
        const text = await waitFor(async () => {
            const shown = await editorText(app);
            return shown.includes(name) && shown;
        }, { what: 'the link in the editor' });
        // The preview loads the stored file through the asset address and draws it at its size.
        const shown = await waitFor(
            () =>
                app.execute(() => {
                    const img = document.querySelector('.preview-scroll img');
                    const drawn = img?.complete && img.naturalWidth > 0;
                    return drawn ? { src: img.getAttribute('src'), width: img.naturalWidth, height: img.naturalHeight } : false;
                }),
            { what: 'the image in the preview' },
        );
        return { name, text, shown };
    });
    assert.deepEqual(value.shown, {
        src: `asset://localhost/${encodeURIComponent(path.join(assets, value.name))}`,
        width: 64,
        height: 48,
    });
    assert.match(value.name, /^image-\d{8}-\d{6}\.png$/);
    assert.ok(readFileSync(path.join(assets, value.name)).equals(png), 'the stored bytes are the pasted ones');
    // The folder name holds a space, so the target goes in angle brackets.
    assert.equal(value.text, `# 标题\n![image](<我的 笔记.assets/${value.name}>)`);
});

test('two pastes within one second keep both images under two names', async (t) => {
    const doc = home.file('docs/twice.md', 'Twice\n');
    const assets = home.path('docs', 'twice.assets');
    await clipboard.offer('image/png', png);
    const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'Twice' });
        // The page's clock stands still, so both pastes fall into one second however slow the run.
        await app.execute(() => {
            const RealDate = Date;
            const frozen = RealDate.now();
            window.Date = class extends RealDate {
                constructor(...args) {
                    super(...(args.length > 0 ? args : [frozen]));
                }
                static now() {
                    return frozen;
                }
            };
        });
        await press(app, ['Control', 'End']);
        await press(app, ['Control', 'v']);
        await press(app, ['Control', 'v']);
        const names = await waitFor(() => filesIn(assets).length === 2 && filesIn(assets), { what: 'two stored images' });
        const text = await waitFor(async () => {
            const shown = await editorText(app);
            return names.every((name) => shown.includes(name)) && shown;
        }, { what: 'both links' });
        return { names, text };
    });
    const [first, second] = [...value.names].sort((a, b) => a.length - b.length);
    assert.match(first, /^image-\d{8}-\d{6}\.png$/);
    assert.equal(second, first.replace('.png', '-1.png'));
    for (const name of value.names) assert.ok(readFileSync(path.join(assets, name)).equals(png), name);
    // Each paste links its own image; which of the two lands first is up to the engine's timing.
    const links = [...value.text.matchAll(/!\[image\]\(twice\.assets\/([^)]+)\)/g)].map((m) => m[1]);
    assert.deepEqual(links.sort(), [first, second].sort());
});

test('with "ask", the answer given after a change of tab still links into the document pasted in', async (t) => {
    const first = home.file('docs/first.md', 'First\n');
    const second = home.file('docs/second.md', 'Second\n');
    await clipboard.offer('image/png', png);
    const { value } = await withApp(t, home, { args: [first] }, async (app) => {
        await focusEditor(app, { text: 'First' });
        await openSettings(app);
        await clickIn(app, '插入策略', '询问');
        await (await app.browser.$('.settings-dialog .dialog-header .icon-btn')).click();
        await app.execute((path) => window.__zuvra.emit('open-file', path), second);
        await focusEditor(app, { text: 'Second' });
        await press(app, ['Control', 'End']);
        await press(app, ['Control', 'v']);
        const asked = await waitFor(() => app.execute(() => document.querySelector('.strategy-file')?.textContent ?? false), {
            what: 'the image-strategy question',
        });

        // Back to the first document while the question is open (its backdrop takes the pointer, not
        // the keys), then the answer.
        await press(app, ['Control', 'Tab']);
        await waitFor(async () => (await editorText(app)).startsWith('First'), { what: 'the first document' });
        await (await app.browser.$('.strategy-option[data-strategy="base64"]')).click();
        await waitFor(() => app.execute(() => !document.querySelector('.strategy-option')), { what: 'the question to close' });
        const shownFirst = await editorText(app);
        // The editor draws a line this long only in part: the saved file tells what it holds.
        await press(app, ['Control', 'Tab']);
        await focusEditor(app, { text: 'Second' });
        await press(app, ['Control', 's']);
        await waitFor(() => readFileSync(second, 'utf8') !== 'Second\n', { what: 'the second document to be saved' });
        return { asked, shownFirst };
    });
    assert.match(value.asked, /^image-\d{8}-\d{6}\.png$/);
    assert.equal(value.shownFirst, 'First\n');
    const saved = readFileSync(second, 'utf8');
    assert.ok(saved === `Second\n![image](data:image/png;base64,${png.toString('base64')})`, `saved: ${saved.slice(0, 80)}…`);
    assert.equal(readFileSync(first, 'utf8'), 'First\n');
    assert.deepEqual(filesIn(home.path('docs', 'second.assets')), []);
});

test('an image linked with a query or a fragment loads its file in the preview', async (t) => {
    home.file('docs/q/pic.png', png);
    const doc = home.file('docs/q/query.md', '# Q\n\n![query](pic.png?v=2)\n\n![fragment](pic.png#top)\n');
    const { value } = await withApp(t, home, { args: [doc] }, async (app) =>
        waitFor(
            () =>
                app.execute(() => {
                    const images = [...document.querySelectorAll('.preview-scroll img')];
                    const settled = images.length === 2 && images.every((img) => img.complete && !img.classList.contains('img-loading'));
                    return settled && images.map((img) => ({ width: img.naturalWidth, missing: img.classList.contains('img-missing') }));
                }),
            { what: 'both images settled in the preview' },
        ),
    );
    assert.deepEqual(value, [
        { width: 64, missing: false },
        { width: 64, missing: false },
    ]);
});
