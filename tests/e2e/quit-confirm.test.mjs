// Quitting with unsaved documents: the dialog lists them, "直接退出" ends the program with a clean
// end recorded (no recovery offer next time), "保存并退出" asks where an untitled document goes, and
// a cancelled picker keeps the program running. The window shown again from the tray says once that
// closing only hid it.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { launch, makeHome, waitFor, withApp } from './harness.mjs';
import { requestClose, running, startTrayHost, waitForExit, waitForMapped } from './support/desktop.mjs';
import { focusEditor, handOver, typeAtEnd } from './support/editing.mjs';
import { changeSettings, clickButton, shown, storedSnapshot, typeUntitled, waitForValue } from './support/session.mjs';

let home;
let host;
before(async (t) => {
    home = await makeHome();
    host = await startTrayHost(home);
    // Without autosave the documents stay unsaved until the quit.
    await changeSettings(t, home, { locale: 'zh-CN', autoSave: false });
});
after(async () => {
    await host?.stop();
    await home?.dispose();
});

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const quitDialog = (app) =>
    app.execute(() => {
        const box = document.querySelector('.quit-dialog');
        if (!box) return null;
        return {
            title: box.querySelector('.dialog-title').textContent,
            rows: [...box.querySelectorAll('.recovery-item')].map((row) => row.textContent),
        };
    });

const askToQuit = (app) => app.invoke('request_quit_command');

/** The program's visible windows: its own, and any dialog it opened. */
function visibleWindows(pid) {
    try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8', env: home.env })
            .trim()
            .split('\n');
    } catch {
        return []; // nothing found is a failure to xdotool
    }
}

test('quitting through the tray with "直接退出" ends the program; the next start offers no recovery', async (t) => {
    const app = await launch(home);
    let ending;
    try {
        await app.waitForInterface();
        await typeUntitled(app, 'thrown away');
        await host.waitForItemOf(app.pid);
        const [, quit] = await host.menu();
        await host.click(quit.id);
        const dialog = await waitForValue(() => quitDialog(app), { what: 'the quit dialog' });
        assert.deepEqual(dialog, { title: '有 1 个文档还没保存', rows: ['未命名.md未保存'] });
        try {
            await clickButton(app, '.quit-dialog', '直接退出');
        } catch {
            // the program may be gone before the click is answered
        }
        await waitForExit(app.pid);
    } catch (error) {
        t.diagnostic(`program output:\n${app.output()}`);
        throw error;
    } finally {
        ending = await app.close();
    }
    assert.deepEqual(ending, { code: 0, signal: null, killed: false });
    const { value } = await withApp(t, home, {}, async (next) => {
        await delay(1500);
        return { offered: await shown(next, '.recovery-dialog'), snapshot: await storedSnapshot(next) };
    });
    assert.equal(value.offered, false);
    assert.equal(value.snapshot.shuttingDown, true);
});

test('ten unsaved documents: eight names and the rest as a count; "取消" keeps everything', async (t) => {
    const docs = Array.from({ length: 10 }, (_, i) => home.file(`ten/doc ${i + 1}.md`, `document ${i + 1}\n`));
    const { value } = await withApp(t, home, {}, async (app) => {
        for (const [i, doc] of docs.entries()) {
            await handOver(app, doc);
            await focusEditor(app, { text: `document ${i + 1}` });
            await typeAtEnd(app, 'x');
        }
        await askToQuit(app);
        const dialog = await waitForValue(() => quitDialog(app), { what: 'the quit dialog' });
        assert.ok(await clickButton(app, '.quit-dialog', '取消'));
        await delay(500);
        return { dialog, stillShown: await shown(app, '.quit-dialog'), alive: running(app.pid) };
    });
    assert.deepEqual(value.dialog, {
        title: '有 10 个文档还没保存',
        rows: [...Array.from({ length: 8 }, (_, i) => `doc ${i + 1}.md未保存`), '…以及另外 2 个'],
    });
    assert.deepEqual({ stillShown: value.stillShown, alive: value.alive }, { stillShown: false, alive: true });
});

test('"保存并退出" with an untitled document opens the save picker; cancelling it keeps the program running', async (t) => {
    const { value } = await withApp(t, home, {}, async (app) => {
        // An offer left by the previous test's end is answered first.
        if (await waitFor(() => shown(app, '.recovery-dialog'), { ms: 3000 }).catch(() => false)) {
            await clickButton(app, '.recovery-dialog', '放弃');
        }
        await typeUntitled(app, 'wants a name');
        await askToQuit(app);
        await waitForValue(() => quitDialog(app), { what: 'the quit dialog' });
        assert.ok(await clickButton(app, '.quit-dialog', '保存并退出'));
        const windows = await waitFor(() => {
            const found = visibleWindows(app.pid);
            return found.length >= 2 && found;
        }, { what: 'the save picker' });
        const picker = windows.find((id) => id !== windows[0]) ?? windows[1];
        execFileSync('xdotool', ['windowfocus', '--sync', picker], { env: home.env });
        execFileSync('xdotool', ['key', 'Escape'], { env: home.env });
        await waitFor(() => visibleWindows(app.pid).length === 1, { what: 'the picker to close' });
        await delay(500);
        return {
            quitShown: await shown(app, '.quit-dialog'),
            alive: running(app.pid),
            editor: await app.execute(() => document.querySelector('.cm-content').textContent),
        };
    });
    assert.deepEqual(value, { quitShown: false, alive: true, editor: 'wants a name' });
});

test('a window closed to the tray and shown again tells, for six seconds, that the program kept running', async (t) => {
    const { value } = await withApp(t, home, {}, async (app) => {
        await host.waitForItemOf(app.pid);
        requestClose(app.pid);
        await waitForMapped(app.pid, false);
        const [show] = await host.menu();
        await host.click(show.id);
        await waitForMapped(app.pid, true);
        const hint = await waitForValue(
            () => app.execute(() => document.querySelector('.cloud-toast.tray-hint')?.textContent ?? null),
            { what: 'the tray notice' },
        );
        await delay(4000);
        const stillShown = await shown(app, '.tray-hint');
        await waitFor(async () => !(await shown(app, '.tray-hint')), { ms: 4000, what: 'the notice to go' });
        return { hint, stillShown };
    });
    assert.deepEqual(value, {
        hint: '程序刚才一直在托盘后台运行：点 ✕ 只隐藏窗口，右键托盘图标可选择「退出」',
        stillShown: true,
    });
});
