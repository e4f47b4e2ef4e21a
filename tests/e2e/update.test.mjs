// The update check against the stand-in of the release service: the About dialog with its version
// and manual check, the manual check from the menu, the update dialog the start-up check opens as
// the published release describes it, the status-bar badge, and the download buttons, which open
// the service's download pages in the user's browser (the program itself downloads nothing).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor, withApp } from './harness.mjs';
import { noticeText } from './support/editing.mjs';
import { clickUntil, makeDesktopHome, pointer, waitForFocus } from './support/pointer.mjs';
import { restartPage } from './support/settings.mjs';
import {
    clickButtonIn,
    installRecordingBrowser,
    runFromMenu,
    startCloudStandin,
    updateBadge,
    updateDialog,
    VERSION_PATH,
} from './support/update.mjs';

const NEWER = { version: '0.2.0', download_url: 'https://downloads.example/zuvra-0.2.0.zip' };
const PORTABLE_TEXT = '绿色版无需安装：下载后解压覆盖即可，文档与设置不会丢失。';
const INSTALLER_TEXT = ' 安装版会自动关联 .md 文件（首次安装推荐）。';

let home;
let standin;
let browser;
before(async () => {
    home = await makeDesktopHome();
    standin = await startCloudStandin(home);
    browser = installRecordingBrowser(home);
});
after(async () => {
    await standin?.stop();
    await home?.dispose();
});

const aboutText = (app, selector) =>
    app.execute((selector) => document.querySelector(`.about-dialog ${selector}`)?.textContent ?? null, selector);

test('the About dialog shows the version; the manual checks tell up to date, unreachable and newer apart', async (t) => {
    await standin.publish(null);
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        // The start-up check finds this very version: nothing to show.
        await waitFor(async () => (await standin.requestsTo(VERSION_PATH)).length >= 1, { what: 'the start-up check' });
        assert.equal(await updateBadge(app), null);

        await runFromMenu(app, mouse, '帮助', '检查更新', async () => (await noticeText(app)) === '✓ 已是最新版本');

        await runFromMenu(app, mouse, '帮助', '关于', async () => (await aboutText(app, '.about-version')) === '版本 0.1.7');
        assert.equal(await aboutText(app, '.about-name'), 'Zuvra Markdown 全能编辑器');
        assert.equal(await aboutText(app, '.dialog-title'), '关于');
        const message = () => aboutText(app, '.update-check-msg');
        await clickButtonIn(app, mouse, '.about-update', '检查更新', async () => (await message()) === '已是最新版本');

        await standin.set(VERSION_PATH, { status: 503, body: { error: 'maintenance' } });
        await clickButtonIn(app, mouse, '.about-update', '检查更新', async () => (await message()) === '暂时无法连接更新服务，请稍后再试');
        await clickUntil(app, mouse, '.about-dialog .icon-btn', async () => (await aboutText(app, '')) === null, 'the About dialog to close');
        await runFromMenu(app, mouse, '帮助', '检查更新', async () => (await noticeText(app)) === '⚠ 暂时无法连接更新服务，请稍后再试');
        assert.equal(await updateDialog(app), false);

        await standin.clear(VERSION_PATH);
        await standin.publish(NEWER);
        await runFromMenu(app, mouse, '帮助', '关于', async () => (await aboutText(app, '.about-version')) === '版本 0.1.7');
        await clickButtonIn(app, mouse, '.about-update', '检查更新', async () => (await updateDialog(app)) !== false);
        assert.equal(await aboutText(app, ''), null, 'the update dialog takes the About dialog’s place');
        assert.deepEqual((await updateDialog(app)).versions, ['当前 v0.1.7', '最新 v0.2.0']);
    });
});

test('the start-up check opens the update dialog as the published release describes it', async (t) => {
    const cases = [
        {
            what: 'notes and an installer',
            release: { ...NEWER, installer_url: 'https://downloads.example/setup.exe', notes: '- 更快的预览\n\n* 修复了保存\n·新图标' },
            dialog: {
                versions: ['当前 v0.1.7', '最新 v0.2.0'],
                warning: null,
                notes: ['更快的预览', '修复了保存', '新图标'],
                noNotes: null,
                hint: PORTABLE_TEXT + INSTALLER_TEXT,
                error: null,
                buttons: [
                    ['下载安装版', 'btn primary'],
                    ['下载绿色版', 'btn'],
                    ['稍后提醒', 'btn'],
                    ['跳过此版本', 'btn ghost'],
                ],
            },
        },
        {
            what: 'neither notes nor an installer',
            release: NEWER,
            dialog: {
                versions: ['当前 v0.1.7', '最新 v0.2.0'],
                warning: null,
                notes: [],
                noNotes: '本次更新未附说明，可前往官网查看。',
                hint: PORTABLE_TEXT,
                error: null,
                buttons: [
                    ['下载绿色版', 'btn primary'],
                    ['稍后提醒', 'btn'],
                    ['跳过此版本', 'btn ghost'],
                ],
            },
        },
        {
            what: 'a mandatory release',
            release: { ...NEWER, version: '0.3.0-rc.1', mandatory: true, notes: '安全修复' },
            dialog: {
                versions: ['当前 v0.1.7', '最新 v0.3.0-rc.1'],
                warning: '这是重要更新，建议尽快升级 —— 旧版本可能不再受支持。',
                notes: ['安全修复'],
                noNotes: null,
                hint: PORTABLE_TEXT,
                error: null,
                buttons: [
                    ['下载绿色版', 'btn primary'],
                    ['稍后提醒', 'btn'],
                ],
            },
        },
    ];
    await standin.publish(null);
    await withApp(t, home, {}, async (app) => {
        for (const { what, release, dialog } of cases) {
            await standin.publish(release);
            await restartPage(app, { settings: { locale: 'zh-CN' } });
            const shown = await waitFor(() => updateDialog(app), { what: `the update dialog for ${what}` });
            assert.deepEqual(shown, dialog, what);
            assert.deepEqual(await updateBadge(app), [`↑ v${release.version}`, `发现新版本 v${release.version}，点击查看更新说明`]);
        }
    });
});

test('the download buttons open the service’s download pages in the browser; the badge brings the dialog back', async (t) => {
    await standin.publish({ ...NEWER, installer_url: 'https://downloads.example/setup.exe' });
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        await waitFor(() => updateDialog(app), { what: 'the update dialog' });
        const closed = async () => (await updateDialog(app)) === false;

        await clickButtonIn(app, mouse, '.update-actions', '稍后提醒', closed);
        assert.deepEqual(await updateBadge(app), ['↑ v0.2.0', '发现新版本 v0.2.0，点击查看更新说明']);
        const reopen = () => clickUntil(app, mouse, '.statusbar-update', () => updateDialog(app), 'the badge to open the dialog');

        const opened = browser.opened().length;
        await reopen();
        await clickButtonIn(app, mouse, '.update-actions', '下载绿色版', closed);
        await waitFor(() => browser.opened().length === opened + 1, { what: 'the browser to be started' });
        await reopen();
        await clickButtonIn(app, mouse, '.update-actions', '下载安装版', closed);
        await waitFor(() => browser.opened().length === opened + 2, { what: 'the browser to be started again' });
        assert.deepEqual(browser.opened().slice(opened), [
            `${standin.api}/v1/app/download/portable?c=update`,
            `${standin.api}/v1/app/download/installer?c=update`,
        ]);
        // The browser reached the service's pages, not the addresses the release named.
        const pages = await waitFor(async () => {
            const portable = await standin.requestsTo('/api/v1/app/download/portable');
            const installer = await standin.requestsTo('/api/v1/app/download/installer');
            return portable.length === 1 && installer.length === 1 && [portable[0].query, installer[0].query];
        }, { what: 'the browser to load both pages' });
        assert.deepEqual(pages, ['c=update', 'c=update']);
        assert.deepEqual(await updateBadge(app), ['↑ v0.2.0', '发现新版本 v0.2.0，点击查看更新说明']);
    });
});

test('two megabytes of release notes open a dialog with the notes cut and the window answering', async (t) => {
    const notes = Array.from({ length: 150_000 }, (_, i) => `- change ${i}`).join('\n');
    assert.ok(notes.length > 2 * 1024 * 1024 * 0.9);
    await standin.publish({ ...NEWER, notes });
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        const shown = await waitFor(() => updateDialog(app), { ms: 60_000, what: 'the update dialog' });
        assert.equal(shown.notes.length, 301);
        assert.deepEqual(shown.notes.slice(0, 2), ['change 0', 'change 1']);
        assert.equal(shown.notes.at(-1), '…');
        await clickButtonIn(app, mouse, '.update-actions', '稍后提醒', async () => (await updateDialog(app)) === false);
        assert.deepEqual(await updateBadge(app), ['↑ v0.2.0', '发现新版本 v0.2.0，点击查看更新说明']);
    });
});
