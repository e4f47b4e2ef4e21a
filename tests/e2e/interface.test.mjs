// The interface's root: its start-up self-test, the error screen and its way back, settings that
// outlive the program, the window title in the interface language, themes, the smallest page
// area, and quitting.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { restartPage } from './support/settings.mjs';
import { xdotoolIn } from './support/desktop.mjs';
import { makeDesktopHome, waitForFocus } from './support/pointer.mjs';

const SETTINGS_KEY = 'zuvra-markdown-settings';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const reloadWith = (app, settings) => restartPage(app, { settings });

const storedSettings = (app) => app.execute((key) => JSON.parse(localStorage.getItem(key)).state, SETTINGS_KEY);

/** The title the window system shows for the program's visible top-level window. */
function windowTitle(pid) {
    const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', env: home.env }).trim();
    const windows = xdotool('search', '--onlyvisible', '--pid', String(pid)).split('\n');
    assert.equal(windows.length, 1, `one visible window, found ${windows.join(', ')}`);
    return xdotool('getwindowname', windows[0]);
}

test('the inline-style self-test passes under the release policy', async (t) => {
    const { value, output } = await withApp(t, home, {}, async (app) => {
        // The page's console reaches the program's output, so a failed self-test would be there too.
        await app.execute(() => console.error('[e2e] console probe'));
        await waitFor(() => app.output().includes('[e2e] console probe'), { what: 'the console line in the output' });
        return app.execute(() => ({
            probeLeft: document.getElementById('csp-probe-zuvra') !== null,
            probeStyleLeft: [...document.querySelectorAll('style')].some((s) => s.textContent.includes('csp-probe-zuvra')),
        }));
    });
    assert.deepEqual(value, { probeLeft: false, probeStyleLeft: false });
    assert.doesNotMatch(output, /内联样式已被 CSP 拦截/);
});

/**
 * Makes the root view's next render throw, from outside the program: the test finds the root
 * view's state hook through the fiber React keeps on its element and queues an update whose
 * updater throws. React runs updaters while rendering, so the error is a rendering error.
 */
function breakNextRender(app, message) {
    return app.execute((message) => {
        const element = document.querySelector('.app');
        const fiberKey = Object.keys(element).find((key) => key.startsWith('__reactFiber$'));
        const rootView = element[fiberKey].return;
        for (let hook = rootView.memoizedState; hook; hook = hook.next) {
            if (typeof hook.queue?.dispatch === 'function') {
                hook.queue.dispatch(() => {
                    throw new Error(message);
                });
                return true;
            }
        }
        return false;
    }, message);
}

test('a rendering error shows the error screen; clearing local data resets the settings', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await reloadWith(app, { viewMode: 'preview', themeMode: 'dark', locale: 'zh-CN' });
        await app.execute(() => localStorage.setItem('zuvra.e2e.other', 'kept until cleared'));
        assert.equal(await breakNextRender(app, '视图无法绘制'), true, 'the root view has a state hook');
        await waitFor(() => app.execute(() => document.querySelector('.error-boundary') !== null), {
            what: 'the error screen',
        });
        const screen = await app.execute(() => ({
            heading: document.querySelector('.error-boundary h1')?.textContent,
            message: document.querySelector('.error-message')?.textContent,
            stack: document.querySelector('.error-stack')?.textContent ?? '',
            buttons: [...document.querySelectorAll('.error-actions button')].map((b) => b.textContent),
            rootView: document.querySelector('.app') !== null,
        }));
        assert.equal(screen.heading, '界面渲染出错');
        assert.equal(screen.message, '视图无法绘制');
        assert.ok(screen.stack.length > 0, 'the component stack is shown');
        assert.deepEqual(screen.buttons, ['重试', '重新加载', '清空本地数据并重载']);
        assert.equal(screen.rootView, false);
        assert.match(app.output(), /\[ErrorBoundary\] 渲染异常/);

        await app.execute(() => {
            window.__e2eOldPage = true;
        });
        await (await app.browser.$('button=清空本地数据并重载')).click();
        const after = await waitFor(
            () =>
                app.execute((key) => {
                    const stored = localStorage.getItem(key);
                    if (window.__e2eOldPage || !stored || !document.querySelector('.app')) return false;
                    return {
                        state: JSON.parse(stored).state,
                        other: localStorage.getItem('zuvra.e2e.other'),
                        workspace: document.querySelector('.workspace').className,
                    };
                }, SETTINGS_KEY),
            { what: 'the page after clearing' },
        );
        assert.equal(after.state.viewMode, 'split');
        assert.equal(after.state.themeMode, 'system');
        assert.equal(after.state.locale, 'auto');
        assert.equal(after.state.keybindingVersion, 1, 'a first start again');
        assert.equal(after.other, null);
        assert.equal(after.workspace, 'workspace workspace-split');
    });
});

test('a changed setting survives a restart', async (t) => {
    const first = await withApp(t, home, {}, async (app) => {
        await reloadWith(app, { viewMode: 'preview', themeMode: 'dark' });
        return (await storedSettings(app)).keybindingVersion;
    });
    const second = await withApp(t, home, {}, async (app) => ({
        state: await storedSettings(app),
        page: await app.execute(() => ({
            htmlTheme: document.documentElement.dataset.theme,
            appTheme: document.querySelector('.app')?.dataset.theme,
            workspace: document.querySelector('.workspace')?.className,
        })),
    }));
    assert.equal(second.value.state.viewMode, 'preview');
    assert.equal(second.value.state.themeMode, 'dark');
    // The new start read the record and wrote it back through the store.
    assert.equal(second.value.state.keybindingVersion, first.value + 1);
    assert.deepEqual(second.value.page, { htmlTheme: 'dark', appTheme: 'dark', workspace: 'workspace workspace-preview' });
});

test('the window title and the page language follow the interface language', async (t) => {
    const cases = [
        { locale: 'en-US', title: 'Zuvra Markdown', lang: 'en' },
        { locale: 'zh-TW', title: 'Zuvra Markdown 全能編輯器', lang: 'zh-TW' },
        { locale: 'zh-CN', title: 'Zuvra Markdown 全能编辑器', lang: 'zh-CN' },
    ];
    await withApp(t, home, {}, async (app) => {
        for (const { locale, title, lang } of cases) {
            await reloadWith(app, { locale });
            await waitFor(() => windowTitle(app.pid) === title, { what: `the ${locale} window title "${title}"` });
            assert.equal(await app.execute(() => document.documentElement.lang), lang, locale);
        }
    });
});

test('the theme setting colours the root view', async (t) => {
    const cases = [
        { themeMode: 'light', background: 'rgb(255, 255, 255)' },
        { themeMode: 'dark', background: 'rgb(28, 28, 30)' },
    ];
    await withApp(t, home, {}, async (app) => {
        for (const { themeMode, background } of cases) {
            await reloadWith(app, { themeMode });
            const seen = await waitFor(
                () =>
                    app.execute((theme) => {
                        const root = document.querySelector('.app');
                        if (document.documentElement.dataset.theme !== theme || root?.dataset.theme !== theme) return false;
                        return getComputedStyle(root).backgroundColor;
                    }, themeMode),
                { what: `the ${themeMode} theme` },
            );
            assert.equal(seen, background, themeMode);
        }
    });
});

test('the page area cannot be made smaller than 720 × 480, frame or not', async (t) => {
    const desk = await makeDesktopHome();
    t.after(() => desk.dispose());
    await withApp(t, desk, {}, async (app) => {
        await waitForFocus(app);
        const size = () => app.execute(() => ({ width: window.innerWidth, height: window.innerHeight }));
        const start = await size();
        const window = xdotoolIn(desk, 'search', '--onlyvisible', '--pid', String(app.pid)).split('\n')[0];
        xdotoolIn(desk, 'windowsize', window, '300', '200');
        await waitFor(async () => (await size()).width !== start.width, { what: 'the window to be resized' });
        assert.deepEqual(await size(), { width: 720, height: 480 });
    });
});

test('a quit request with no document open ends the program', async (t) => {
    const { ending } = await withApp(t, home, {}, async (app) => {
        // The program may end before this call's answer travels back, so the test does not wait for it.
        await app.execute(() => {
            window.__zuvra.invoke('request_quit_command');
        });
        await waitFor(() => !existsSync(`/proc/${app.pid}`), { what: 'the program to end by itself' });
    });
    assert.deepEqual({ code: ending.code, signal: ending.signal, killed: ending.killed }, { code: 0, signal: null, killed: false });
});
