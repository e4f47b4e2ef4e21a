// Crash recovery: unsaved text of a killed program comes back at the next start, and a run that did
// not end through the quit hand-shake with text unsaved (a page reload too) is offered again.

import assert from 'node:assert/strict';
import { appendFileSync, readFileSync } from 'node:fs';
import { test } from 'node:test';
import { launch, makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor, handOver, typeAtEnd } from './support/editing.mjs';
import { changeSettings, clickButton, shown, storedSnapshot, typeUntitled, waitForSnapshot, waitForValue } from './support/session.mjs';

/**
 * A home of its own for each test, since every test leaves an offer behind. Without autosave a
 * file's tab keeps its text unsaved until the program is killed.
 */
async function freshHome(t) {
    const home = await makeHome();
    t.after(() => home.dispose());
    await changeSettings(t, home, { locale: 'zh-CN', autoSave: false });
    return home;
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Starts the program, lets `body` leave unsaved text, and kills it once the snapshot holds it. */
async function killWithUnsaved(t, home, args, body, holds) {
    const app = await launch(home, { args });
    try {
        await app.waitForInterface();
        await body(app);
        await waitForSnapshot(app, holds, 'the unsaved text in the snapshot');
        // The engine writes local storage to disk on its own schedule; give it that time.
        await delay(1500);
        process.kill(app.pid, 'SIGKILL');
    } catch (error) {
        t.diagnostic(`program output:\n${app.output()}`);
        throw error;
    } finally {
        await app.close();
    }
}

const recoveryText = (app) => app.execute(() => document.querySelector('.recovery-dialog .recovery-text')?.textContent ?? null);
const dirtyTabs = (snapshot) => snapshot.tabs.filter((tab) => tab.dirty).map(({ path, name, content }) => ({ path, name, content }));

test('after kill -9 the next start restores an untitled and a file document with their unsaved text', async (t) => {
    const home = await freshHome(t);
    const doc = home.file('recover/notes.md', 'on disk\n');
    await killWithUnsaved(
        t,
        home,
        [],
        async (app) => {
            await typeUntitled(app, 'untitled draft');
            await handOver(app, doc);
            await focusEditor(app, { text: 'on disk' });
            await typeAtEnd(app, 'edited');
        },
        (snapshot) => dirtyTabs(snapshot).length === 2 && snapshot.tabs[1].content.includes('edited'),
    );
    const { value } = await withApp(t, home, {}, async (app) => {
        const offer = await waitForValue(() => recoveryText(app), { what: 'the recovery offer' });
        assert.ok(await clickButton(app, '.recovery-dialog', '恢复'));
        await waitFor(async () => !(await shown(app, '.recovery-dialog')), { what: 'the offer to close' });
        // The restored tabs are written again without waiting for an edit.
        const snapshot = await waitForSnapshot(app, (s) => s.tabs.length === 2);
        return { offer, tabs: dirtyTabs(snapshot), editor: await app.execute(() => document.querySelector('.cm-content').textContent) };
    });
    assert.match(value.offer, /^上次似乎没有正常退出（\d{4}-\d\d-\d\d \d\d:\d\d）。有 2 个文件存在未保存的修改，可以帮你恢复。$/);
    assert.deepEqual(value.tabs, [
        { path: null, name: '未命名.md', content: 'untitled draft' },
        { path: doc, name: 'notes.md', content: 'on disk\nedited' },
    ]);
    assert.equal(value.editor, 'on diskedited');
    assert.equal(readFileSync(doc, 'utf8'), 'on disk\n');
});

test('a restored file that another program changed since the snapshot is not autosaved over: the disk text is offered', async (t) => {
    const home = await freshHome(t);
    const doc = home.file('recover/changed.md', 'version one\n');
    await killWithUnsaved(
        t,
        home,
        [doc],
        async (app) => {
            await focusEditor(app, { text: 'version one' });
            await typeAtEnd(app, 'mine');
        },
        (snapshot) => dirtyTabs(snapshot).length === 1,
    );
    appendFileSync(doc, 'theirs\n');
    await changeSettings(t, home, { autoSave: true });
    const { value } = await withApp(t, home, {}, async (app) => {
        await waitForValue(() => recoveryText(app), { what: 'the recovery offer' });
        assert.ok(await clickButton(app, '.recovery-dialog', '恢复'));
        const change = await waitForValue(
            () => app.execute(() => document.querySelector('.external-change-dialog')?.textContent ?? null),
            { ms: 10_000, what: 'the external-change dialog' },
        );
        // Well past the autosave pause: the other program's text is still on disk.
        await delay(2500);
        const onDisk = readFileSync(doc, 'utf8');
        assert.ok(await clickButton(app, '.external-change-dialog', '重新加载'));
        const editor = await waitForValue(async () => {
            const text = await app.execute(() => document.querySelector('.cm-content').textContent);
            return text.includes('theirs') ? text : null;
        }, { what: 'the disk text in the editor' });
        return { change, onDisk, editor };
    });
    assert.match(value.change, /你在本编辑器中还有未保存的修改，重新加载会覆盖这些内容。/);
    assert.match(value.change, /新增 2 行，删除 1 行/);
    assert.equal(value.onDisk, 'version one\ntheirs\n');
    assert.equal(value.editor, 'version onetheirs');
});

test('a page reload with unsaved text is no clean end: the offer comes after it; without unsaved text it does not', async (t) => {
    const home = await freshHome(t);
    const { value } = await withApp(t, home, {}, async (app) => {
        await typeUntitled(app, 'typed before the reload');
        await waitForSnapshot(app, (s) => dirtyTabs(s).length === 1);
        await app.execute(() => location.reload());
        await app.waitForInterface();
        const afterDirty = await waitForValue(() => recoveryText(app), { what: 'the offer after the reload' });
        assert.ok(await clickButton(app, '.recovery-dialog', '放弃'));
        const cleared = await storedSnapshot(app);
        await app.execute(() => location.reload());
        await app.waitForInterface();
        await delay(1500);
        return { afterDirty, cleared, afterClean: await shown(app, '.recovery-dialog') };
    });
    assert.match(value.afterDirty, /有 1 个文件存在未保存的修改/);
    assert.equal(value.cleared, null);
    assert.equal(value.afterClean, false);
});
