// A window manager and a real pointer and keyboard on a suite's display: openbox manages the
// windows (moving, maximising and minimising need one), xdotool presses keys and buttons as a user
// does, at screen positions found from the window's place and the page's layout. (No `--sync` on
// moves: xdotool waits forever for a move to a point where the pointer already is.)

import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { GaveUp, makeHome, waitFor } from '../harness.mjs';
import { windowState } from './desktop.mjs';
import { storeSettings } from './settings.mjs';

/**
 * Starts openbox on the home's display; answers a handle whose `stop()` ends it. Under a loaded
 * machine openbox now and then exits at once while the display is still settling, so a start is
 * tried a few times before it counts as failed.
 */
export async function startWindowManager(home, attempts = 3) {
    for (let attempt = 1; ; attempt++) {
        const child = spawn('openbox', ['--sm-disable'], { env: home.env, stdio: ['ignore', 'ignore', 'pipe'] });
        let stderr = '';
        child.stderr.setEncoding('utf8');
        child.stderr.on('data', (chunk) => (stderr += chunk));
        try {
            // openbox owns the screen's window-manager selection once it runs.
            await waitFor(
                () => {
                    if (child.exitCode !== null) throw new GaveUp(`openbox exited (${child.exitCode}):\n${stderr}`);
                    const probe = spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: home.env, encoding: 'utf8' });
                    return probe.stdout.includes('window id');
                },
                { what: 'openbox to manage the display' },
            );
        } catch (error) {
            child.kill('SIGTERM');
            if (attempt >= attempts) throw error;
            continue;
        }
        return {
            async stop() {
                if (child.exitCode !== null || child.signalCode !== null) return;
                const gone = once(child, 'exit');
                child.kill('SIGTERM');
                await gone;
            },
        };
    }
}

function xdotool(home, ...args) {
    const result = spawnSync('xdotool', args.map(String), { env: home.env, encoding: 'utf8', timeout: 15_000 });
    if (result.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${result.stderr || result.error}`);
    return result.stdout;
}

/** The centre of the first element matching `selector`, in screen pixels. */
export async function screenPointOf(app, selector) {
    const rect = await app.execute((selector) => {
        const element = document.querySelector(selector);
        if (!element) return null;
        const box = element.getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }, selector);
    if (!rect) throw new Error(`no element ${selector}`);
    const win = windowState(app.pid);
    return { x: Math.round(win.x + rect.x), y: Math.round(win.y + rect.y) };
}

/**
 * Clicks the element matching `selector` until `probe` answers (see `waitFor`), at most three
 * times: a click can land before the window manager has settled the window where it reports it.
 * Use it only for clicks whose effect a second click would not undo (`probe` sees the first).
 */
export async function clickUntil(app, mouse, selector, probe, what) {
    for (let attempt = 1; ; attempt += 1) {
        mouse.click(await screenPointOf(app, selector));
        try {
            return await waitFor(probe, { ms: attempt === 3 ? 15_000 : 5_000, what });
        } catch (error) {
            if (attempt === 3 || error instanceof GaveUp) throw error;
        }
    }
}

/** Real pointer and keyboard input on the home's display. */
export function pointer(home) {
    return {
        click: ({ x, y }, repeat = 1) =>
            xdotool(home, 'mousemove', x, y, 'sleep', 0.1, 'click', '--repeat', repeat, '--delay', 80, 1),
        drag: ({ x, y }, dx, dy) =>
            xdotool(
                home,
                'mousemove', x, y,
                'sleep', 0.1,
                'mousedown', 1,
                'sleep', 0.2,
                'mousemove', x + Math.round(dx / 2), y + Math.round(dy / 2),
                'sleep', 0.1,
                'mousemove', x + dx, y + dy,
                'sleep', 0.2,
                'mouseup', 1,
            ),
        /** Presses a chord such as "ctrl+shift+p" on the focused window. */
        keys: (...chords) => xdotool(home, 'key', '--delay', 60, ...chords),
        type: (text) => xdotool(home, 'type', '--delay', 30, text),
    };
}

/**
 * A home whose display has a window manager, with the interface in its source language (the
 * assertions quote its texts so). `dispose()` also ends the window manager.
 */
export async function makeDesktopHome() {
    const home = await makeHome();
    let wm;
    try {
        wm = await startWindowManager(home);
        await storeSettings(home, { locale: 'zh-CN' });
    } catch (error) {
        await wm?.stop();
        await home.dispose();
        throw error;
    }
    const dispose = home.dispose;
    home.dispose = async () => {
        await wm.stop();
        await dispose();
    };
    return home;
}

/** Waits until the window shows and has the keyboard focus, so key presses reach the page. */
export async function waitForFocus(app) {
    await waitFor(() => windowState(app.pid).mapped, { what: 'the window to show' });
    await waitFor(async () => (await app.invoke('window|is_focused')).value, { what: 'the window to take the focus' });
}
