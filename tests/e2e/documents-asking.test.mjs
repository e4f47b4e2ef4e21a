// Saves that must ask before they write, answered in the desktop's own message boxes: text that was
// read with loss is never autosaved and its save asks first, and a save over a file another program
// changed asks before replacing it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor, handOver, press, restartInSourceLanguage, typeAtEnd } from './support/editing.mjs';

const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/encodings');
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', env: home.env }).trim();

/** The id of the visible window with exactly this title, once there is one. */
const windowNamed = (name) =>
    waitFor(
        () => {
            try {
                return xdotool('search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0];
            } catch {
                return undefined; // "nothing found" is a failure for xdotool
            }
        },
        { what: `a window named ${name}` },
    );

/** Answers the message box titled `name` with a key, as a user would. */
async function answerBox(name, key) {
    const id = await windowNamed(name);
    xdotool('windowfocus', '--sync', id);
    xdotool('key', key);
    await waitFor(
        () => {
            try {
                xdotool('search', '--onlyvisible', '--name', `^${name}$`);
                return false;
            } catch {
                return true;
            }
        },
        { what: `the box ${name} to close` },
    );
}

test('text read with loss is never autosaved, and its save asks first', async (t) => {
    const doc = home.path('lossy.md');
    copyFileSync(path.join(fixtures, 'binary.md'), doc);
    const original = readFileSync(doc);
    const steps = {};
    await withApp(t, home, {}, async (app) => {
        await restartInSourceLanguage(app);
        await handOver(app, doc);
        // Opening it already warns that it does not read as text.
        await answerBox('无法正常读取', 'Return');
        await focusEditor(app, { text: 'PNG' });
        await typeAtEnd(app, 'x');
        await delay(2500);
        steps.afterPause = readFileSync(doc).equals(original);
        await press(app, ['Control', 's']);
        await answerBox('无法正常读取', 'Escape');
        await delay(500);
        steps.afterRefusal = readFileSync(doc).equals(original);
        await press(app, ['Control', 's']);
        await answerBox('无法正常读取', 'Return');
        await waitFor(() => !readFileSync(doc).equals(original), { what: 'the save' });
    });
    assert.deepEqual(steps, { afterPause: true, afterRefusal: true });
    const saved = readFileSync(doc, 'utf8');
    assert.ok(saved.endsWith('x'), saved);
    assert.ok(saved.includes('\uFFFD'), 'the unreadable bytes became replacement characters');
});

test('a save over a file another program changed asks before replacing it', async (t) => {
    const doc = home.file('changed.md', 'mine\n');
    const steps = {};
    await withApp(t, home, {}, async (app) => {
        await restartInSourceLanguage(app, { autoSave: false });
        await handOver(app, doc);
        await focusEditor(app, { text: 'mine' });
        await typeAtEnd(app, ' edited');
        writeFileSync(doc, 'theirs\n');
        await press(app, ['Control', 's']);
        await answerBox('文件已被其它程序修改', 'Escape');
        await delay(500);
        steps.refused = readFileSync(doc, 'utf8');
        await press(app, ['Control', 's']);
        await answerBox('文件已被其它程序修改', 'Return');
        await waitFor(() => readFileSync(doc, 'utf8') === 'mine\n edited', { what: 'the save' });
        steps.replaced = readFileSync(doc, 'utf8');
    });
    assert.deepEqual(steps, { refused: 'theirs\n', replaced: 'mine\n edited' });
});
