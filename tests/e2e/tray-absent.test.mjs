// A desktop without a tray: the program says so once on standard error and stays usable through
// its window; a close then asks the page to quit instead of hiding the window for good. A tray
// that comes up later (or comes back after a restart) gets the item, with the current labels.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import {
    TRAY_FAILURE,
    TRAY_ROWS,
    eventNames,
    recordEvents,
    requestClose,
    startTrayHost,
    waitForMapped,
    windowState,
} from './support/desktop.mjs';

let home;
const hosts = [];
before(async () => {
    home = await makeHome();
});
after(async () => {
    for (const host of hosts) await host.stop();
    await home?.dispose();
});

const failureLines = (output) => output.split('\n').filter((line) => line.includes(TRAY_FAILURE));

test('without a tray: one line on standard error, a close asks to quit, a later tray gets the item', async (t) => {
    const { output } = await withApp(t, home, {}, async (app) => {
        await waitFor(() => failureLines(app.output()).length > 0, { what: 'the tray failure line' });
        assert.match(failureLines(app.output())[0], /\[tray\] 托盘初始化失败：\S/);
        assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '0.1.7' }, 'the program runs on');

        // Nothing could bring a hidden window back, so the window stays and the page is asked.
        await recordEvents(app);
        requestClose(app.pid);
        await waitFor(async () => (await eventNames(app)).length > 0, { what: 'tray:request-quit' });
        assert.deepEqual(await eventNames(app), ['tray:request-quit']);
        assert.equal(windowState(app.pid).mapped, true);

        // The labels set meanwhile are the ones a tray that comes later shows.
        assert.deepEqual(await app.invoke('set_tray_locale', { locale: 'ja-JP' }), { ok: true, value: null });
        const host = await startTrayHost(home);
        hosts.push(host);
        await host.waitForItemOf(app.pid);
        const item = await host.item();
        const menu = await host.menu();
        const row = TRAY_ROWS['ja-JP'];
        assert.deepEqual([item.Title, ...menu.map((entry) => entry.label)], [row.title, row.show, row.quit]);

        // Now a close hides the window, and the tray brings it back.
        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        await host.activate();
        await waitForMapped(app.pid, true);
        await waitFor(async () => (await eventNames(app)).length === 2, { what: 'tray:hint' });
        assert.deepEqual(await eventNames(app), ['tray:request-quit', 'tray:hint']);

        // A tray that restarts gets the item registered again.
        await host.stop();
        const again = await startTrayHost(home);
        hosts.push(again);
        await again.waitForItemOf(app.pid);
        assert.equal((await again.item()).Title, row.title);
    });
    assert.equal(failureLines(output).length, 1, output);
});
