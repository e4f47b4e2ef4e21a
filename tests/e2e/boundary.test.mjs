// What the page may reach: only the app's own origin stays loaded, local files show through the
// asset protocol, and a launch that cannot open the display fails loudly. (Byte ranges of the asset
// protocol are covered by the native tests of the range parser.)

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { makeHome, runPlain, withApp } from './harness.mjs';
import { assetUrl, showImages } from './support/assets.mjs';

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
