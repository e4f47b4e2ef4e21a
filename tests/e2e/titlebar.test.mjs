// The title bar under a real window manager, driven by a real pointer: its buttons minimise,
// maximise and restore the window, a double click on its free space maximises, a drag moves the
// window, and the close button hides the window to the tray, or without a tray asks to quit.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor, withApp } from './harness.mjs';
import { startTrayHost, waitForExit, waitForMapped, windowState } from './support/desktop.mjs';
import { makeDesktopHome, pointer, screenPointOf } from './support/pointer.mjs';

let home;
let host;
before(async () => {
    home = await makeDesktopHome();
    host = await startTrayHost(home);
});
after(async () => {
    await host?.stop();
    await home?.dispose();
});

const isMaximized = async (app) => (await app.invoke('window|is_maximized')).value;
const middleButton = (app) =>
    app.execute(() => {
        const button = document.querySelectorAll('.titlebar-window-button')[1];
        return { glyph: button.textContent, title: button.title };
    });

test('the window buttons, a double click and a drag act on the window', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await host.waitForItemOf(app.pid);
        await waitFor(() => windowState(app.pid).mapped, { what: 'the window to show' });
        assert.deepEqual(await middleButton(app), { glyph: '□', title: '最大化' });

        // Maximise and restore with the middle button.
        mouse.click(await screenPointOf(app, '.titlebar-window-button:nth-child(2)'));
        await waitFor(isMaximized.bind(null, app), { what: 'the window to maximise' });
        await waitFor(async () => (await middleButton(app)).glyph === '❐', { what: 'the restore glyph' });
        assert.deepEqual(await middleButton(app), { glyph: '❐', title: '向下还原' });
        mouse.click(await screenPointOf(app, '.titlebar-window-button:nth-child(2)'));
        await waitFor(async () => !(await isMaximized(app)), { what: 'the window to restore' });
        await waitFor(async () => (await middleButton(app)).glyph === '□', { what: 'the maximise glyph' });

        // A double click on the filler maximises; the middle button restores again.
        mouse.click(await screenPointOf(app, '.titlebar-filler'), 2);
        await waitFor(isMaximized.bind(null, app), { what: 'a double click to maximise' });
        mouse.click(await screenPointOf(app, '.titlebar-window-button:nth-child(2)'));
        await waitFor(async () => !(await isMaximized(app)), { what: 'the window to restore after the double click' });

        // Dragging the filler moves the window by as much as the pointer moved.
        await waitFor(() => windowState(app.pid).width < 1600, { what: 'the restored size' });
        const before = windowState(app.pid);
        mouse.drag(await screenPointOf(app, '.titlebar-filler'), -120, 70);
        const moved = await waitFor(
            () => {
                const now = windowState(app.pid);
                return (now.x !== before.x || now.y !== before.y) && now;
            },
            { what: 'the window to move' },
        );
        assert.ok(Math.abs(moved.x - before.x + 120) <= 4 && Math.abs(moved.y - before.y - 70) <= 4, JSON.stringify({ before, moved }));

        // Pressing the title text itself moves nothing.
        mouse.drag(await screenPointOf(app, '.titlebar-title'), 80, 40);
        await new Promise((resolve) => setTimeout(resolve, 500));
        const still = windowState(app.pid);
        assert.deepEqual([still.x, still.y], [moved.x, moved.y]);

        // Minimise, then bring it back through the tray.
        mouse.click(await screenPointOf(app, '.titlebar-window-button:nth-child(1)'));
        await waitFor(async () => (await app.invoke('window|is_minimized')).value, { what: 'the window to minimise' });
        await host.activate();
        await waitFor(async () => !(await app.invoke('window|is_minimized')).value, { what: 'the tray to restore it' });

        // The close button hides the window; the program keeps running in the tray.
        mouse.click(await screenPointOf(app, '.titlebar-window-button.close'));
        await waitForMapped(app.pid, false);
        assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '0.1.7' });
        await host.activate();
        await waitForMapped(app.pid, true);
    });
});

test('without a tray the close button asks to quit, and with nothing unsaved the program ends', async (t) => {
    await host.stop();
    host = null;
    const { ending } = await withApp(t, home, {}, async (app) => {
        await waitFor(() => windowState(app.pid).mapped, { what: 'the window to show' });
        pointer(home).click(await screenPointOf(app, '.titlebar-window-button.close'));
        await waitForExit(app.pid);
    });
    assert.deepEqual(ending, { code: 0, signal: null, killed: false });
});
