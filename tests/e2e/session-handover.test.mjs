// Files handed to the running program from outside: dropped on the window from another program, or
// named by a second launch. Each Markdown file opens in a tab; pictures are ignored; two names that
// differ only in letter case are two files.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { makeHome, runPlain, waitFor, withApp } from './harness.mjs';
import { focusEditor } from './support/editing.mjs';
import { waitForSnapshot } from './support/session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const paths = (snapshot) => snapshot.tabs.map((tab) => tab.path);

/** Drags `files` from another program's window onto the middle of the screen, where the window is. */
const dropFiles = (files) => dropUris(files.map((f) => pathToFileURL(f).href));

/** The same with the drag's addresses given as they are. */
async function dropUris(uris) {
    const source = spawn('/usr/bin/python3', [path.join(here, 'support', 'drag_source.py'), ...uris], {
        env: home.env,
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    let said = '';
    source.stdout.setEncoding('utf8');
    source.stdout.on('data', (chunk) => (said += chunk));
    try {
        await waitFor(() => {
            if (source.exitCode !== null) throw new Error('the drag source exited');
            return said.includes('ready');
        }, { what: 'the drag source' });
        const xdotool = (...args) => execFileSync('xdotool', args, { env: home.env });
        xdotool('mousemove', '40', '40');
        xdotool('mousedown', '1');
        // A drag starts after a few moves; the target sees it while the pointer travels.
        for (let step = 1; step <= 20; step++) {
            xdotool('mousemove', String(40 + step * 38), String(40 + step * 23));
            await delay(40);
        }
        await delay(300);
        xdotool('mouseup', '1');
        await waitFor(() => said.includes('ended'), { what: 'the drag to end' });
    } finally {
        source.kill();
        await once(source, 'exit');
    }
}

test('Markdown files dropped on the window open; a picture is ignored; case-distinct names are two files', async (t) => {
    const lower = home.file('dropped/note.md', 'lower case name\n');
    const upper = home.file('dropped/NOTE.md', 'upper case name\n');
    const picture = home.file('dropped/picture.png', 'not text');
    const { value } = await withApp(t, home, {}, async (app) => {
        await dropFiles([lower, upper, picture, lower]);
        const snapshot = await waitForSnapshot(app, (s) => s.tabs.length === 2, 'two tabs in the snapshot');
        // Dropping an open file again brings its tab forward instead of opening it twice.
        await dropFiles([lower]);
        await focusEditor(app, { text: 'lower case name' });
        await delay(2500);
        const again = await waitForSnapshot(app, () => true);
        return { first: paths(snapshot).sort(), again: paths(again).sort(), dirty: again.tabs.some((tab) => tab.dirty) };
    });
    assert.deepEqual(value.first, [upper, lower].sort());
    assert.deepEqual(value.again, [upper, lower].sort());
    assert.equal(value.dirty, false, 'a drop on the editor inserts nothing into the document');
});

test('a dropped file whose name is not UTF-8 is left out, and the others open', async (t) => {
    const good = home.file('bytes/good.md', 'good name\n');
    // "中文.md" with its name in GBK: bytes that are no Unicode text.
    const folder = path.dirname(good);
    writeFileSync(Buffer.concat([Buffer.from(`${folder}/`), Buffer.from([0xd6, 0xd0, 0xce, 0xc4]), Buffer.from('.md')]), 'gbk name\n');
    const { value, output } = await withApp(t, home, {}, async (app) => {
        await dropUris([`${pathToFileURL(folder).href}/%D6%D0%CE%C4.md`, pathToFileURL(good).href]);
        await waitForSnapshot(app, (s) => paths(s).includes(good), 'the dropped file in a tab');
        await delay(1500);
        return paths(await waitForSnapshot(app, () => true)).filter((p) => p.startsWith(`${folder}/`));
    });
    assert.deepEqual(value, [good], 'only the file named in Unicode text opens');
    assert.ok(output.includes('[app] 略过路径不是有效 UTF-8 的拖入文件'), output);
});

test('a second launch with a file opens it in a new tab of the running program', async (t) => {
    const first = home.file('launch/first.md', 'first document\n');
    const second = home.file('launch/second.md', 'second document\n');
    const { value } = await withApp(t, home, { args: [first] }, async (app) => {
        await focusEditor(app, { text: 'first document' });
        const launch = await runPlain(home, { args: [second] });
        await focusEditor(app, { text: 'second document' });
        const snapshot = await waitForSnapshot(app, (s) => paths(s).includes(second), 'the second file in the snapshot');
        return { launch: { code: launch.code, timedOut: launch.timedOut }, tabs: paths(snapshot), active: snapshot.activeId === snapshot.tabs[1].id };
    });
    assert.deepEqual(value, { launch: { code: 0, timedOut: false }, tabs: [first, second], active: true });
});
