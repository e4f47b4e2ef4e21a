// The tray icon as a panel sees it on the session bus: the item registers with the watcher, shows
// the window icon, follows the interface language, and its left click and menu bring back a
// window that a close request hid.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { makeHome, runPlain, waitFor, withApp } from './harness.mjs';
import {
    TRAY_FAILURE,
    TRAY_ROWS,
    eventNames,
    moveWindow,
    recordEvents,
    requestClose,
    running,
    startTrayHost,
    waitForMapped,
    windowState,
} from './support/desktop.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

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

/** The item's title, tooltip title and menu labels, as one comparable record. */
async function shownTexts() {
    const item = await host.item();
    const menu = await host.menu();
    return { title: item.Title, tooltip: item.ToolTip?.title, menu: menu.map((entry) => entry.label) };
}

/** The built-in icon's pixels turned into ARGB32 in network byte order, hashed. */
function expectedIconHash() {
    const rgba = readFileSync(path.join(repoRoot, 'config/icons/icon-256.rgba'));
    const argb = Buffer.alloc(rgba.length);
    for (let i = 0; i < rgba.length; i += 4) {
        argb[i] = rgba[i + 3];
        argb[i + 1] = rgba[i];
        argb[i + 2] = rgba[i + 1];
        argb[i + 3] = rgba[i + 2];
    }
    return createHash('sha256').update(argb).digest('hex');
}

test('the item registers and describes itself as the application status icon `main`', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        const item = await host.item();
        assert.equal(item.service, `org.kde.StatusNotifierItem-${app.pid}-1`);
        assert.deepEqual(
            { Category: item.Category, Id: item.Id, Status: item.Status, ItemIsMenu: item.ItemIsMenu },
            { Category: 'ApplicationStatus', Id: 'main', Status: 'Active', ItemIsMenu: false },
        );
        // The built-in 256 px icon byte for byte, with smaller sizes beside it.
        const full = item.IconPixmap.find((pixmap) => pixmap.width === 256);
        assert.deepEqual(
            { height: full?.height, length: full?.length, sha256: full?.sha256 },
            { height: 256, length: 256 * 256 * 4, sha256: expectedIconHash() },
        );
        for (const size of [16, 22, 24, 32, 48, 64]) {
            const pixmap = item.IconPixmap.find((p) => p.width === size);
            assert.deepEqual([pixmap?.height, pixmap?.length], [size, size * size * 4], `${size} px pixmap`);
        }

        const menu = await host.menu();
        assert.equal(menu.length, 2, JSON.stringify(menu));
        for (const entry of menu) {
            assert.deepEqual([entry.enabled, entry.visible, entry.shortcut], [true, true, null], entry.label);
        }
    });
});

test('the title, tooltip and menu follow set_tray_locale', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        const cases = [
            ['ja-JP', TRAY_ROWS['ja-JP']],
            ['ko-KR', TRAY_ROWS['ko-KR']],
            ['zh-CN', TRAY_ROWS['zh-CN']],
            ['en-US', TRAY_ROWS.fallback],
            // Matched exactly: a lower-case code is not zh-CN.
            ['zh-cn', TRAY_ROWS.fallback],
            ['', TRAY_ROWS.fallback],
        ];
        for (const [locale, row] of cases) {
            assert.deepEqual(await app.invoke('set_tray_locale', { locale }), { ok: true, value: null }, locale);
            const expected = { title: row.title, tooltip: row.title, menu: [row.show, row.quit] };
            let seen;
            await waitFor(
                async () => {
                    seen = await shownTexts();
                    return JSON.stringify(seen) === JSON.stringify(expected);
                },
                { what: `the ${JSON.stringify(locale)} texts (last seen ${JSON.stringify(seen)})` },
            );
        }
    });
});

test('a close request hides the window; the show item and a left click bring it back, with one hint', async (t) => {
    const { output } = await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        await recordEvents(app);
        const [show] = await host.menu();

        // Clicking the icon of a window that was never closed shows it and says nothing.
        await host.activate();
        await waitForMapped(app.pid, true);

        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        requestClose(app.pid); // a second close while hidden changes nothing
        assert.ok(running(app.pid), 'closing the window never ends the program');
        assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '0.1.7' });

        await host.click(show.id);
        await waitForMapped(app.pid, true);
        await waitFor(async () => (await eventNames(app)).length > 0, { what: 'tray:hint' });

        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        await host.activate();
        await waitForMapped(app.pid, true);
        await waitFor(async () => (await eventNames(app)).length > 1, { what: 'the second tray:hint' });
        await host.activate(); // already shown: no hint
        await host.click(show.id);
        // A round trip through the page after the clicks, so a late event would be seen.
        await app.invoke('app_version');
        assert.deepEqual(await eventNames(app), ['tray:hint', 'tray:hint']);
    });
    assert.ok(!output.includes(TRAY_FAILURE), output);
});

test('the quit item shows a hidden window and sends tray:hint, then tray:request-quit', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        await recordEvents(app);
        const [, quit] = await host.menu();
        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        await host.click(quit.id);
        await waitForMapped(app.pid, true);
        await waitFor(async () => (await eventNames(app)).length === 2, { what: 'two events' });
        assert.deepEqual(await eventNames(app), ['tray:hint', 'tray:request-quit']);
        // Asking is all the native side does: without the interface's answer the program runs on.
        await host.click(quit.id);
        await waitFor(async () => (await eventNames(app)).length === 3, { what: 'the second request' });
        assert.deepEqual(await eventNames(app), ['tray:hint', 'tray:request-quit', 'tray:request-quit']);
        assert.ok(running(app.pid));
    });
});

test('a second launch brings back a window hidden by a close; the hint waits for the tray', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        await recordEvents(app);
        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        const second = await runPlain(home);
        assert.deepEqual([second.timedOut, second.code], [false, 0], second.output);
        await waitForMapped(app.pid, true);
        await app.invoke('app_version');
        assert.deepEqual(await eventNames(app), []);
        // The window was hidden by a close and has not come back through the tray yet.
        await host.activate();
        await waitFor(async () => (await eventNames(app)).length > 0, { what: 'tray:hint' });
        assert.deepEqual(await eventNames(app), ['tray:hint']);
    });
});

test('a reveal moves a hidden off-screen window to the centre of the primary monitor, never a visible one', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        const { width, height } = await waitForMapped(app.pid, true);

        // Visible and not minimized: shown and raised where it is, wherever that is.
        moveWindow(app.pid, 3000, 2500);
        await waitFor(() => windowState(app.pid).x === 3000, { what: 'the window to move off screen' });
        assert.deepEqual(await app.invoke('reveal_window'), { ok: true, value: null });
        await app.invoke('app_version');
        assert.deepEqual([windowState(app.pid).x, windowState(app.pid).y], [3000, 2500]);

        // Hidden by a close, it is brought back onto the screen (1600 x 1000 under the test display).
        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        await host.activate();
        const back = await waitForMapped(app.pid, true);
        const centre = [Math.floor((1600 - width) / 2), Math.floor((1000 - height) / 2)];
        await waitFor(
            () => {
                const state = windowState(app.pid);
                return state.x === centre[0] && state.y === centre[1];
            },
            { what: `the window at ${centre} (it came back at ${back.x},${back.y})` },
        );
    });
});
