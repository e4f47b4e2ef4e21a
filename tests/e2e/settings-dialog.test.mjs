// The settings dialog in the real program: every setting changed through its control is stored at once
// and still there after a restart; the key-binding panel records, refuses a taken key with its message,
// unbinds and resets, and a recorded key runs its command, also after a restart.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { clickIn, openSettings } from './support/settingsDialog.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const storedSettings = (app) =>
    app.execute(() => JSON.parse(localStorage.getItem('zuvra-markdown-settings') ?? 'null')?.state ?? null);

const SWITCHES = {
    自动换行: 'wordWrap',
    显示行号: 'lineNumbers',
    '粘贴富文本自动转 Markdown': 'pasteAsMarkdown',
    自动补全: 'autoComplete',
    自动保存: 'autoSave',
    滚动同步: 'previewScrollSync',
    侧边栏: 'sidebarVisible',
    标签栏: 'tabBarVisible',
    格式工具栏: 'toolbarVisible',
    大纲: 'outlineVisible',
    面包屑: 'breadcrumbVisible',
    状态栏: 'statusBarVisible',
};

const CHANGED = {
    locale: 'zh-CN',
    themeMode: 'dark',
    fontSize: 17,
    lineHeight: 1.7000000000000002,
    autoSaveDelay: 5000,
    viewMode: 'edit',
    imageStrategy: 'ask',
    ...Object.fromEntries(Object.values(SWITCHES).map((key) => [key, false])),
};

test('every setting changes through the dialog at once and survives a restart', async (t) => {
    const { value: first } = await withApp(t, home, {}, async (app) => {
        await openSettings(app);
        for (const label of Object.keys(SWITCHES)) await clickIn(app, label, null);
        await clickIn(app, '主题', '深色');
        await clickIn(app, '字号', '＋');
        await clickIn(app, '行高', '＋');
        await clickIn(app, '保存延迟', '5000ms');
        await clickIn(app, '视图模式', '仅编辑');
        await clickIn(app, '插入策略', '询问');
        const shown = await app.execute(() => ({
            theme: document.documentElement.dataset.theme,
            font: [...document.querySelectorAll('.settings-dialog .field-label > div')].map((e) => e.textContent).find((t) => t.startsWith('字号')),
        }));
        return { stored: await storedSettings(app), shown };
    });
    assert.deepEqual(first.shown, { theme: 'dark', font: '字号 17px' });
    assert.deepEqual(Object.fromEntries(Object.keys(CHANGED).map((key) => [key, first.stored[key]])), CHANGED);

    const { value: again } = await withApp(t, home, {}, async (app) => {
        await openSettings(app);
        return {
            stored: await storedSettings(app),
            switchesOn: await app.execute(() => document.querySelectorAll('.settings-dialog .switch.on').length),
            active: await app.execute(() => [...document.querySelectorAll('.settings-dialog .segmented .active')].map((b) => b.textContent)),
            labels: await app.execute(() =>
                [...document.querySelectorAll('.settings-dialog .field-label > div')].map((e) => e.textContent).filter((t) => /^(字号|行高)/.test(t)),
            ),
        };
    });
    assert.deepEqual(Object.fromEntries(Object.keys(CHANGED).map((key) => [key, again.stored[key]])), CHANGED);
    assert.equal(again.switchesOn, 0);
    assert.deepEqual(again.active, ['深色', '5000ms', '仅编辑', '询问']);
    assert.deepEqual(again.labels, ['字号 17px', '行高 1.7']);
});

/** The key-binding row of command `id`, scrolled into the list's view. */
async function bindingRow(app, id) {
    await app.execute((id) => document.querySelector(`.kb-row[data-command="${id}"]`)?.scrollIntoView({ block: 'center' }), id);
    return app.browser.$(`.kb-row[data-command="${id}"]`);
}

const rowState = (app, id) =>
    app.execute((id) => {
        const row = document.querySelector(`.kb-row[data-command="${id}"]`);
        return {
            accel: row.querySelector('.kb-accel')?.textContent ?? null,
            custom: row.classList.contains('custom'),
            buttons: [...row.querySelectorAll('.kb-actions button')].map((b) => b.textContent),
            conflict: document.querySelector('.kb-conflict')?.textContent ?? null,
        };
    }, id);

async function record(app, id, keys) {
    const row = await bindingRow(app, id);
    await (await row.$('button=修改')).click();
    await waitFor(() => app.execute(() => document.activeElement?.classList.contains('kb-record')), { what: 'the recorder' });
    await app.browser.keys(keys);
    await waitFor(() => app.execute((id) => !document.querySelector(`.kb-row[data-command="${id}"] .kb-record`), id), {
        what: 'recording to stop',
    });
}

const outlineVisible = async (app) => (await storedSettings(app)).outlineVisible;

test('the key-binding panel records, refuses a taken key, unbinds and resets', async (t) => {
    const id = 'view.toggleOutline';
    const { value: first } = await withApp(t, home, {}, async (app) => {
        await openSettings(app);
        const initial = await rowState(app, id);

        await record(app, id, ['Control', 's']);
        const refused = await rowState(app, id);

        await record(app, id, ['Control', 'Shift', 'l']);
        const recorded = await rowState(app, id);

        // The new key runs the command at once, once the dialog is closed.
        await (await app.browser.$('.settings-dialog .dialog-header .icon-btn')).click();
        const before = await outlineVisible(app);
        await app.browser.keys(['Control', 'Shift', 'l']);
        await waitFor(async () => (await outlineVisible(app)) !== before, { what: 'the outline to toggle' });
        return { initial, refused, recorded };
    });
    assert.deepEqual(first.refused, { ...first.initial, conflict: '「Ctrl+S」已被「保存」占用，未生效' });
    assert.deepEqual(first.recorded, { accel: 'Ctrl+Shift+L', custom: true, buttons: ['修改', '重置'], conflict: null });

    const { value: second } = await withApp(t, home, {}, async (app) => {
        const before = await outlineVisible(app);
        await app.browser.keys(['Control', 'Shift', 'l']);
        await waitFor(async () => (await outlineVisible(app)) !== before, { what: 'the outline to toggle after a restart' });

        await openSettings(app);
        const kept = await rowState(app, id);
        await record(app, id, ['Backspace']);
        const unbound = await rowState(app, id);
        await (await (await bindingRow(app, id)).$('button=重置')).click();
        const reset = await rowState(app, id);
        return { kept, unbound, reset, stored: (await storedSettings(app)).keybindings };
    });
    assert.equal(second.kept.accel, 'Ctrl+Shift+L');
    assert.deepEqual(second.unbound, { accel: '未绑定', custom: true, buttons: ['修改', '重置'], conflict: null });
    assert.deepEqual(second.reset, { ...first.initial, conflict: null });
    assert.deepEqual(second.stored, {});
});
