// What the page may reach: only the app's own entry page stays loaded, whatever is clicked, local
// files show through the asset protocol, and a launch that cannot open the display fails loudly. (Byte ranges of the asset
// protocol are covered by the native tests of the range parser.)

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { makeHome, runPlain, waitFor, withApp } from './harness.mjs';
import { assetUrl, showImages } from './support/assets.mjs';
import { installStandinBrowser } from './support/browser.mjs';
import { xdotoolIn } from './support/desktop.mjs';
import { focusEditor } from './support/editing.mjs';
import { makeDesktopHome, screenPointOf, waitForFocus } from './support/pointer.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const png = readFileSync(path.join(repoRoot, 'ui/public/icon-32.png'));

let home;
before(async () => {
    home = await makeHome();
    home.file('my pictures/图 一.png', png);
});
after(() => home?.dispose());

test('the main frame never leaves the app origin and no window opens', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const opened = await app.execute(() => window.open('https://example.invalid/') === null);
        assert.equal(opened, true);
        await app.execute(() => {
            location.href = 'https://example.invalid/';
        });
        await new Promise((r) => setTimeout(r, 800));
        const where = await app.execute(() => location.href);
        assert.equal(where, 'zuvra://localhost/index.html');
        assert.equal((await app.invoke('app_version')).value, '0.1.7', 'the page still works');
    });
});

test('the main frame is not loaded at another address of the app, nor anew from a link', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await app.execute(() => {
            window.__e2eSamePage = true;
            history.replaceState(null, '', '/icon-32.png');
            location.reload();
        });
        await new Promise((r) => setTimeout(r, 800));
        assert.equal(await app.execute(() => window.__e2eSamePage === true), true, 'no reload at another address');
        await app.execute(() => {
            history.replaceState(null, '', '/index.html');
            const link = document.createElement('a');
            link.href = 'index.html';
            document.body.append(link);
            link.click();
            link.remove();
        });
        await new Promise((r) => setTimeout(r, 800));
        assert.equal(await app.execute(() => window.__e2eSamePage === true), true, 'no new load of the page from a link');
        assert.equal((await app.invoke('app_version')).value, '0.1.7', 'the page still works');
    });
});

test('no click on a document link, with any button or modifier, takes the window away', async (t) => {
    const desk = await makeDesktopHome();
    t.after(() => desk.dispose());
    const browser = installStandinBrowser(desk);
    browser.mode('ignore');
    const web = 'http://127.0.0.1:9/elsewhere';
    await withApp(t, desk, {}, async (app) => {
        await waitForFocus(app);
        await app.browser.$('.editor-empty .primary-btn').click();
        await focusEditor(app);
        // Typed as one insertion: key by key, the editor's bracket and list helpers would change it.
        const source = `[image](icon-32.png) [notes](other.md) [web](${web}) [jump](#md-top)`;
        await app.execute((source) => document.execCommand('insertText', false, source), source);
        await waitFor(() => app.execute(() => document.querySelectorAll('.preview-scroll a').length === 4), {
            what: 'the preview to show the links',
        });
        const typed = await app.execute(() => document.querySelector('.cm-content').textContent);
        assert.equal(typed, source);
        const hrefs = await app.execute(() => {
            const links = [...document.querySelectorAll('.preview-scroll a')];
            links.forEach((link, index) => link.setAttribute('data-e2e-link', String(index)));
            window.__e2eSamePage = true;
            window.__e2eClicks = 0;
            for (const type of ['click', 'auxclick']) window.addEventListener(type, () => (window.__e2eClicks += 1), true);
            return links.map((link) => link.getAttribute('href'));
        });
        assert.deepEqual(hrefs, ['icon-32.png', 'other.md', web, '#md-top']);
        const gestures = {
            'Ctrl+click': ['keydown', 'ctrl', 'click', '1', 'keyup', 'ctrl'],
            'Shift+click': ['keydown', 'shift', 'click', '1', 'keyup', 'shift'],
            'middle click': ['click', '2'],
            'Super+click': ['keydown', 'super', 'click', '1', 'keyup', 'super'],
            click: ['click', '1'],
        };
        let clicks = 0;
        for (const index of [0, 1, 2, 3]) {
            for (const [gesture, steps] of Object.entries(gestures)) {
                const what = `${gesture} on link ${index}`;
                const { x, y } = await screenPointOf(app, `.preview-scroll a[data-e2e-link="${index}"]`);
                xdotoolIn(desk, 'mousemove', String(x), String(y), 'sleep', '0.1', ...steps);
                clicks += 1;
                await waitFor(() => app.execute((n) => window.__e2eClicks >= n, clicks), { what: `the page to see the ${what}` });
                const state = await app.execute(() => ({
                    samePage: window.__e2eSamePage === true,
                    address: location.href.replace(/#.*/, ''),
                    text: document.querySelector('.cm-content')?.textContent,
                }));
                assert.deepEqual(state, { samePage: true, address: 'zuvra://localhost/index.html', text: typed }, what);
            }
        }
        assert.equal((await app.invoke('app_version')).value, '0.1.7', 'the page still works');
        // The web link (target "_blank") is the link rule's for every main-button click, which opens
        // it with the system; the page sees no Meta in Super, and the middle button is never the rule's.
        await waitFor(() => browser.visits().length >= 4, { what: 'the browser to open the web link' });
        const tabs = await app.execute(() => [...document.querySelectorAll('.tab')].map((tab) => tab.textContent));
        assert.equal(tabs.length, 1, JSON.stringify(tabs));
    });
    assert.deepEqual(
        browser.visits().map((v) => v.address),
        [web, web, web, web],
    );
});

test('local files show through their asset address; the page cannot fetch them', async (t) => {
    const file = home.path('my pictures/图 一.png');
    await withApp(t, home, {}, async (app) => {
        const [shown, missing, relative] = await showImages(app, [
            assetUrl(file),
            assetUrl(file + '.gone'),
            'asset://localhost/' + encodeURIComponent('my pictures/图 一.png'),
        ]);
        const fetched = await app.executeAsync(
            (url, done) => fetch(url).then(() => done('allowed'), () => done('refused')),
            assetUrl(file),
        );
        const result = { shown, missing, relative, fetched };
        assert.equal(result.shown, 32, 'the image decodes from a path with a space and CJK characters');
        assert.equal(result.missing, -1);
        assert.equal(result.relative, -1, 'only absolute paths are served');
        assert.equal(result.fetched, 'refused', 'connect-src admits only the app and the command channel');
    });
});

test('without a display the program ends with status 101 and one line of explanation', async () => {
    const env = { ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = await runPlain({ ...home, env });
    assert.equal(result.timedOut, false);
    assert.equal(result.code, 101);
    const lines = result.output.split('\n').filter((line) => line.trim() !== '');
    assert.equal(lines.length, 1, result.output);
    assert.match(lines[0], /无法打开显示/);
});
