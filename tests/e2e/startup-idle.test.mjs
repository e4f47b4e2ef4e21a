// What an idle window keeps: nothing that only a shown document needs. The preview's render worker
// starts with the first document, and that document still renders in it.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';

// The name WebKit gives the thread of each dedicated worker.
const WORKER_THREAD = 'WebCore: Worker';
// Long enough for everything the first screen starts after it is up (the later views are fetched then).
const SETTLE_MS = 2_000;

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const readOr = (file, fallback) => {
    try {
        return readFileSync(file, 'utf8');
    } catch {
        return fallback; // the process or thread ended meanwhile
    }
};

/** The thread names of the program's web processes (its children named WebKitWebProcess). */
function webProcessThreads(programPid) {
    const names = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        const stat = readOr(`/proc/${entry}/stat`, '');
        const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (parent !== programPid || !readOr(`/proc/${entry}/comm`, '').startsWith('WebKitWebProces')) continue;
        for (const thread of readdirSync(`/proc/${entry}/task`)) names.push(readOr(`/proc/${entry}/task/${thread}/comm`, '').trim());
    }
    return names;
}

test('an idle window runs no worker; the first document starts the render worker and renders in it', async (t) => {
    const doc = home.file('first.md', '# First heading\n\nSome *text*.\n');
    await withApp(t, home, {}, async (app) => {
        await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
        const idle = webProcessThreads(app.pid);
        assert.ok(idle.length > 0, 'the web process was found');
        assert.equal(idle.filter((name) => name === WORKER_THREAD).length, 0, `idle threads: ${idle.join(', ')}`);

        await app.execute((file) => window.__zuvra.emit('open-file', file), doc);
        await waitFor(() => app.execute(() => document.querySelector('.preview-scroll h1')?.textContent ?? null), {
            what: 'the first document in the preview',
        });
        const shown = webProcessThreads(app.pid);
        assert.equal(shown.filter((name) => name === WORKER_THREAD).length, 1, `threads: ${shown.join(', ')}`);
    });
});
