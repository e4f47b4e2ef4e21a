// Commands from real key presses and the mouse: the palette opens from its keys and runs what it
// finds, the menus follow the state, and a key the user rebound works after a restart and shows
// in the menu. Runs under a window manager so the window has the keyboard focus.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { waitFor, withApp } from './harness.mjs';
import { clickUntil, makeDesktopHome, pointer, screenPointOf, waitForFocus } from './support/pointer.mjs';
import { storeSettings } from './support/settings.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

let home;
before(async () => {
    home = await makeDesktopHome();
});
after(async () => {
    await home?.dispose();
});

/** The entries of the menu with this label, opened by a real click: [title, accelerator, check]. */
async function menuEntries(app, mouse, label) {
    const index = await app.execute(
        (label) => [...document.querySelectorAll('.menu-button')].findIndex((b) => b.textContent === label),
        label,
    );
    assert.ok(index >= 0, `a menu labelled ${label}`);
    const entries = await clickUntil(
        app,
        mouse,
        `.menu:nth-child(${index + 1}) .menu-button`,
        () =>
            app.execute(() => {
                const popup = document.querySelector('.menu-popup');
                return (
                    popup !== null &&
                    [...popup.querySelectorAll('.menu-entry')].map((entry) => [
                        entry.querySelector('.menu-title').textContent,
                        entry.querySelector('.menu-accel').textContent,
                        entry.querySelector('.menu-check').textContent,
                    ])
                );
            }),
        `the ${label} menu`,
    );
    mouse.keys('Escape');
    mouse.click(await screenPointOf(app, '.titlebar-filler'));
    return entries;
}

const sidebarOn = (app) => app.execute(() => document.querySelector('.titlebar-icon-button').classList.contains('on'));

test('the palette opens from its keys, switches modes, and runs the command chosen in it', async (t) => {
    // The program is installed for this user: its desktop entry can become the Markdown handler.
    const prefix = home.path('.local');
    const install = spawnSync('cmake', ['--install', path.join(repoRoot, 'build'), '--prefix', prefix], { encoding: 'utf8' });
    assert.equal(install.status, 0, install.stderr);
    const env = home.env;
    const saved = env.XDG_DATA_DIRS;
    env.XDG_DATA_DIRS = [path.join(prefix, 'share'), '/usr/local/share', '/usr/share'].join(':');
    try {
        await withApp(t, home, {}, async (app) => {
            const keys = pointer(home);
            await waitForFocus(app);
            keys.keys('ctrl+shift+p');
            await waitFor(() => app.execute(() => document.activeElement?.classList.contains('palette-input')), {
                what: 'the palette to open with the focus in its input',
            });
            const placeholder = () => app.execute(() => document.querySelector('.palette-input').placeholder);
            assert.equal(await placeholder(), '输入要执行的命令…');
            keys.type('Markdown');
            keys.keys('ctrl+p');
            await waitFor(async () => (await placeholder()) === '搜索要打开的文件…', { what: 'the file mode' });
            assert.equal(await app.execute(() => document.querySelector('.palette-input').value), 'Markdown');
            keys.keys('ctrl+shift+p');
            await waitFor(async () => (await placeholder()) === '输入要执行的命令…', { what: 'the command mode' });
            const rows = await app.execute(() => [...document.querySelectorAll('.palette-title')].map((r) => r.textContent));
            assert.deepEqual(rows, ['设为默认 Markdown 编辑器'], 'the export commands need a document');

            keys.keys('Return');
            await waitFor(() => app.execute(() => document.querySelector('.palette') === null), { what: 'the palette to close' });
            const mimeapps = path.join(env.XDG_CONFIG_HOME, 'mimeapps.list');
            await waitFor(() => existsSync(mimeapps), { what: 'the default handler to be recorded' });
            assert.match(readFileSync(mimeapps, 'utf8'), /^text\/markdown=com\.zuvra\.markdown\.desktop;?$/m);
            // The box that says so is modal; Return closes it.
            keys.keys('Return');
        });
    } finally {
        if (saved === undefined) delete env.XDG_DATA_DIRS;
        else env.XDG_DATA_DIRS = saved;
    }
});

test('without an installed desktop entry nothing is made the default', async (t) => {
    await withApp(t, home, {}, async (app) => {
        assert.deepEqual(await app.invoke('set_default_markdown_editor'), { ok: true, value: { installed: false } });
    });
});

test('the file menu has no export entries without a document, and the view menu checks what is on', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        const file = await menuEntries(app, mouse, '文件');
        const titles = file.map(([title]) => title);
        assert.ok(titles.includes('保存') && titles.includes('新建文件'), titles.join());
        for (const absent of ['导出为 HTML…', '导出 Markdown 副本…', '导出为 PDF…', '打印（另存为 PDF）', '关闭标签页', '重命名', '删除']) {
            assert.ok(!titles.includes(absent), `${absent} is not offered`);
        }
        const view = await menuEntries(app, mouse, '视图');
        const sidebar = view.find(([title]) => title === '切换侧边栏');
        assert.deepEqual(sidebar, ['切换侧边栏', 'Ctrl+J', '✓']);
    });
});

test('a key the user rebound runs its command after a restart, and the menu shows it', async (t) => {
    // The settings dialog stores an override like this one.
    await storeSettings(home, { keybindings: { 'view.toggleSidebar': 'Ctrl+Alt+J' } });
    await withApp(t, home, {}, async (app) => {
        const keys = pointer(home);
        await waitForFocus(app);
        const view = await menuEntries(app, keys, '视图');
        assert.deepEqual(view.find(([title]) => title === '切换侧边栏'), ['切换侧边栏', 'Ctrl+Alt+J', '✓']);
        assert.equal(await sidebarOn(app), true);
        keys.keys('ctrl+j');
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal(await sidebarOn(app), true, 'the old key no longer toggles the sidebar');
        keys.keys('ctrl+alt+j');
        await waitFor(async () => !(await sidebarOn(app)), { what: 'the rebound key to hide the sidebar' });
        keys.keys('ctrl+alt+j');
        await waitFor(() => sidebarOn(app), { what: 'the rebound key to show it again' });
    });
});

test('F11 puts the window in full screen and the view menu checks it, until F11 leaves it', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const keys = pointer(home);
        await waitForFocus(app);
        const fullScreen = async () => (await app.invoke('window|is_fullscreen')).value;
        const check = async () => (await menuEntries(app, keys, '视图')).find(([title]) => title === '切换全屏')[2];
        assert.equal(await check(), '');
        keys.keys('F11');
        await waitFor(fullScreen, { what: 'full screen' });
        assert.equal(await check(), '✓');
        keys.keys('F11');
        await waitFor(async () => !(await fullScreen()), { what: 'the window to leave full screen' });
        assert.equal(await check(), '');
    });
});
