// When the background update check prompts: a skipped release never again, also after the program
// starts anew, while a newer one is; and a release found while a dialog is open only once the
// dialog has closed, the status-bar badge showing it meanwhile.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor, withApp } from './harness.mjs';
import { clickUntil, makeDesktopHome, pointer, waitForFocus } from './support/pointer.mjs';
import { restartPage } from './support/settings.mjs';
import {
    clickButtonIn,
    runFromMenu,
    startCloudStandin,
    updateBadge,
    updateDialog,
    VERSION_PATH,
} from './support/update.mjs';

const release = (version) => ({ version, download_url: `https://downloads.example/zuvra-${version}.zip` });
const badgeOf = (version) => [`↑ v${version}`, `发现新版本 v${version}，点击查看更新说明`];

let home;
let standin;
before(async () => {
    home = await makeDesktopHome();
    standin = await startCloudStandin(home);
});
after(async () => {
    await standin?.stop();
    await home?.dispose();
});

test('a skipped release is not prompted after the program starts again, a newer one is', async (t) => {
    await standin.publish(release('0.2.0'));
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        await waitFor(() => updateDialog(app), { what: 'the update dialog' });
        await clickButtonIn(app, mouse, '.update-actions', '跳过此版本', async () => (await updateDialog(app)) === false);
        assert.equal(await app.execute(() => localStorage.getItem('md.update.skippedVersion')), '0.2.0');
    });

    await withApp(t, home, {}, async (app) => {
        // The badge and a prompt come from one and the same answer: once the badge shows, the
        // prompt would have too.
        await waitFor(async () => JSON.stringify(await updateBadge(app)) === JSON.stringify(badgeOf('0.2.0')), {
            what: 'the badge of the skipped release',
        });
        assert.equal(await updateDialog(app), false);

        await standin.publish(release('0.2.1'));
        await restartPage(app, { settings: { locale: 'zh-CN' } });
        const shown = await waitFor(() => updateDialog(app), { what: 'the prompt for the newer release' });
        assert.deepEqual(shown.versions, ['当前 v0.1.7', '最新 v0.2.1']);
        assert.deepEqual(await updateBadge(app), badgeOf('0.2.1'));
    });
});

test('a release found while a dialog is open is prompted once it has closed', async (t) => {
    await standin.publish(release('0.3.0'));
    // Every answer of the service takes a while (within the 15 s a request may take): the About
    // dialog is open before the first arrives.
    await standin.set(VERSION_PATH, { delay_ms: 9_000 });
    await withApp(t, home, {}, async (app) => {
        const mouse = pointer(home);
        await waitForFocus(app);
        const aboutOpen = () => app.execute(() => document.querySelector('.about-dialog') !== null);
        await runFromMenu(app, mouse, '帮助', '关于', aboutOpen);
        assert.equal(await updateBadge(app), null, 'the About dialog opened before the service answered');

        await waitFor(async () => (await updateBadge(app)) !== null, { ms: 45_000, what: 'the badge' });
        assert.deepEqual(await updateBadge(app), badgeOf('0.3.0'));
        assert.equal(await updateDialog(app), false, 'no prompt over the open dialog');
        assert.equal(await aboutOpen(), true);

        await standin.clear(VERSION_PATH);
        await clickUntil(app, mouse, '.about-dialog .icon-btn', async () => !(await aboutOpen()), 'the About dialog to close');
        const shown = await waitFor(() => updateDialog(app), { ms: 75_000, what: 'the postponed prompt' });
        assert.deepEqual(shown.versions, ['当前 v0.1.7', '最新 v0.3.0']);
    });
});
