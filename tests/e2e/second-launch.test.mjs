// A plain launch while the program runs hands its file to the running window and ends at once.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { makeHome, recordPageEvents, runPlain, waitFor, withApp } from './harness.mjs';

let home;
before(async () => {
    home = await makeHome();
    home.file('elsewhere/handed.md', '# handed over\n');
    home.file('elsewhere/later.md', '# later\n');
});
after(() => home?.dispose());

const recordEvents = (app) => recordPageEvents(app);

const openFileEvents = (app) =>
    app.execute(() => window.__e2eEvents.filter((event) => event.name === 'open-file').map((event) => event.payload));

async function expectCleanExit(launch) {
    assert.equal(launch.timedOut, false, `the second launch did not end:\n${launch.output}`);
    assert.deepEqual({ code: launch.code, signal: launch.signal }, { code: 0, signal: null }, launch.output);
}

test('a second launch hands its relative file over as an absolute path and exits 0', async (t) => {
    await withApp(t, home, {}, async (app) => {
        assert.ok(await recordEvents(app), 'the event entry point can be observed');
        const launch = await runPlain(home, { args: ['./handed.md'], cwd: home.path('elsewhere') });
        await expectCleanExit(launch);
        const expected = home.path('elsewhere/handed.md');
        const received = await waitFor(async () => {
            const paths = await openFileEvents(app);
            return paths.length > 0 && paths;
        }, { what: 'open-file in the page' });
        assert.deepEqual(received, [expected]);
    });
});

test('a second launch without a file sends no file', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await recordEvents(app);
        await expectCleanExit(await runPlain(home, { cwd: home.path('elsewhere') }));
        // A hand-over is finished before the other launch exits, so a later launch's file
        // arriving alone proves the first one sent nothing.
        await expectCleanExit(await runPlain(home, { args: ['later.md'], cwd: home.path('elsewhere') }));
        await waitFor(async () => (await openFileEvents(app)).length > 0, { what: 'open-file for later.md' });
        assert.deepEqual(await openFileEvents(app), [home.path('elsewhere/later.md')]);
    });
});
