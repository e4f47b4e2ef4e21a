// Web storage outlives the program: what the page stores is on disk, in the per-user data folder,
// by the time the program has exited, and the next start reads it back.

import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeHome, withApp } from './harness.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

test('localStorage survives a restart with the same home', async (t) => {
    const first = await withApp(t, home, {}, (app) =>
        app.execute(() => {
            localStorage.setItem('zuvra.e2e', 'kept');
            return localStorage.getItem('zuvra.e2e');
        }),
    );
    assert.equal(first.value, 'kept');
    // The program ends on its own when the session closes its window, rather than being killed.
    assert.deepEqual(first.ending, { code: 0, signal: null, killed: false }, first.output);

    const profile = path.join(home.env.XDG_DATA_HOME, 'com.zuvra.markdown', 'webkitgtk');
    assert.ok(existsSync(profile) && readdirSync(profile).length > 0, `web storage lives in ${profile}`);
    assert.ok(!existsSync(home.path('.local/share/com.zuvra.markdown')), 'nothing is written past XDG_DATA_HOME');

    const second = await withApp(t, home, {}, (app) => app.execute(() => localStorage.getItem('zuvra.e2e')));
    assert.equal(second.value, 'kept', second.output);
});
