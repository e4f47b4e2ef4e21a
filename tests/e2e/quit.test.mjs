// The end of the quit hand-shake: finish_quit ends the program normally with status 0, also while
// the window is hidden in the tray, and the page's last local-storage writes are on disk by then:
// the engine's helper processes have finished before the program is gone, not after.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, makeHome, withApp } from './harness.mjs';
import {
    engineHelpers,
    requestClose,
    running,
    startTrayHost,
    waitForExit,
    waitForMapped,
} from './support/desktop.mjs';

let home;
let host;
before(async () => {
    home = await makeHome();
    host = await startTrayHost(home);
});
after(async () => {
    await host?.stop();
    await home?.dispose();
});

/** Every file of the web view's profile, as it is on disk now. */
function profileBytes() {
    const files = [];
    const walk = (dir) => {
        for (const entry of readdirSync(dir, { withFileTypes: true })) {
            const target = path.join(dir, entry.name);
            if (entry.isDirectory()) walk(target);
            else files.push(readFileSync(target));
        }
    };
    walk(path.join(home.env.XDG_DATA_HOME, 'com.zuvra.markdown', 'webkitgtk'));
    return files;
}

/**
 * Stores `entries` and calls finish_quit in the same turn of the page, without waiting for it.
 * The program may be gone before the driver hears the script's answer, so a failure of the script
 * call itself says nothing; what counts is how the program ends and what is on disk.
 */
async function storeAndQuit(app, entries) {
    try {
        await app.execute((entries) => {
            for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
            window.__zuvra.invoke('finish_quit', {}).catch(() => {});
            return true;
        }, entries);
    } catch {
        // the answer was lost with the program
    }
}

const shortValues = (entries) => Object.values(entries).filter((value) => value.length < 1000);

/**
 * Starts the program, lets `body(app)` end it, and checks the end: status 0, no helper of the
 * engine left running once the program is gone, and the stored values in the profile's files.
 */
async function expectQuitKeeping(t, entries, body) {
    const app = await launch(home);
    let helpers;
    let leftRunning;
    let onDisk;
    try {
        await app.waitForInterface();
        helpers = engineHelpers(app.pid);
        await body(app);
        await waitForExit(app.pid);
        leftRunning = helpers.filter((helper) => running(helper.pid));
        const files = profileBytes();
        // The engine keeps values as UTF-16. A long value is split over the database's pages, so
        // only the short ones can be found as one run of bytes; the restart below reads all.
        onDisk = shortValues(entries).map((value) =>
            files.some((bytes) => bytes.includes(Buffer.from(value, 'utf16le'))),
        );
    } catch (error) {
        await app.close();
        t.diagnostic(`program output:\n${app.output()}`);
        throw error;
    }
    const ending = await app.close();
    assert.deepEqual(ending, { code: 0, signal: null, killed: false }, app.output());
    assert.ok(helpers.length >= 2, `the engine's helpers were seen: ${JSON.stringify(helpers)}`);
    assert.deepEqual(leftRunning, [], 'nothing of the engine outlives the program');
    assert.deepEqual(onDisk, shortValues(entries).map(() => true), 'the values are on disk at exit');

    const { value } = await withApp(t, home, {}, (next) =>
        next.execute((keys) => keys.map((key) => localStorage.getItem(key)), Object.keys(entries)),
    );
    assert.deepEqual(value, Object.values(entries), 'the next start reads the values back');
}

test('local storage written right before finish_quit is on disk when the program has exited', async (t) => {
    // A small value, and one large enough that writing it out takes a while.
    const entries = { 'zuvra.e2e.quit': randomUUID(), 'zuvra.e2e.quit.large': randomUUID().repeat(20_000) };
    await expectQuitKeeping(t, entries, (app) => storeAndQuit(app, entries));
});

test('finish_quit ends the program with status 0 while the window is hidden by a close', async (t) => {
    const entries = { 'zuvra.e2e.hidden': randomUUID() };
    await expectQuitKeeping(t, entries, async (app) => {
        await host.waitForItemOf(app.pid);
        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        await storeAndQuit(app, entries);
    });
});
