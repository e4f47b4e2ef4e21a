// The tab strip and the path bar in the real program: tabs close by middle click, by "✕" and from the
// menu, and every close of unsaved text asks first; the path bar counts from the workspace and finds a
// folder in the tree.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor, typeAtEnd } from './support/editing.mjs';
import { menuItem, openFromRecent, openHandedOver, restartInChinese } from './support/workspace.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

const tabs = (app) =>
    app.execute(() =>
        [...document.querySelectorAll('.tab')].map((tab) => ({
            name: tab.querySelector('.tab-name').textContent,
            active: tab.classList.contains('active'),
            dirty: tab.querySelector('.tab-dirty') !== null,
        })),
    );

const tabNamed = (app, name) => app.browser.$(`//div[contains(concat(" ", @class, " "), " tab ")][.//span[@class="tab-name" and text()="${name}"]]`);

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', env: home.env }).trim();

/**
 * Clicks the middle button on the first element matching `selector` through the X server: the
 * driver's own pointer releases every button as the left one.
 */
async function middleClick(app, selector) {
    const window = xdotool('search', '--onlyvisible', '--pid', String(app.pid)).split('\n')[0];
    const geometry = Object.fromEntries(
        xdotool('getwindowgeometry', '--shell', window)
            .split('\n')
            .map((line) => line.split('=')),
    );
    const box = await app.execute((selector) => document.querySelector(selector).getBoundingClientRect().toJSON(), selector);
    const x = Math.round(Number(geometry.X) + box.x + box.width / 2);
    const y = Math.round(Number(geometry.Y) + box.y + box.height / 2);
    xdotool('mousemove', '--sync', String(x), String(y));
    xdotool('click', '2');
}

/** Waits for the question about unsaved text and answers it with the button labelled `label`. */
async function answerCloseQuestion(app, label) {
    const button = await app.browser.$(`//div[contains(@class,"close-tab-dialog")]//button[text()="${label}"]`);
    await button.waitForDisplayed();
    await button.click();
}

test('closing from the strip and its menu; unsaved text is asked about and kept on cancel', async (t) => {
    const [a, b, c] = ['a', 'b', 'c'].map((name) => home.file(`docs/${name}.md`, `text of ${name}\n`));
    const { value } = await withApp(t, home, {}, async (app) => {
        // Unsaved text must stay unsaved while the questions are answered, however slow the machine.
        await restartInChinese(app, [], { autoSave: false });
        for (const file of [a, b, c]) await openHandedOver(app, file);
        await waitFor(async () => (await tabs(app)).length === 3, { what: 'three tabs' });
        const steps = {};

        // A middle click closes a background tab; the active one stays active.
        await middleClick(app, '.tab');
        steps.afterMiddle = await waitFor(async () => {
            const list = await tabs(app);
            return list.length === 2 && list;
        }, { what: 'the middle-clicked tab to close' });

        // Unsaved text: "✕" asks, and "取消" keeps the tab with its text.
        await focusEditor(app, { text: 'text of c' });
        await typeAtEnd(app, 'unsaved');
        await waitFor(async () => (await tabs(app)).some((tab) => tab.dirty), { what: 'the unsaved mark' });
        await (await (await tabNamed(app, 'c.md')).$('.tab-close')).click();
        await answerCloseQuestion(app, '取消');
        steps.afterCancel = await tabs(app);

        // "关闭其他标签" closes the saved one without a question.
        await (await tabNamed(app, 'c.md')).click({ button: 'right' });
        await menuItem(app, '关闭其他标签');
        steps.afterOthers = await waitFor(async () => {
            const list = await tabs(app);
            return list.length === 1 && list;
        }, { what: 'the other tab to close' });

        // "关闭所有标签" asks about the unsaved one; "放弃" drops it, and strip and path bar go.
        await (await tabNamed(app, 'c.md')).click({ button: 'right' });
        await menuItem(app, '关闭所有标签');
        await answerCloseQuestion(app, '放弃');
        await waitFor(() => app.execute(() => document.querySelector('.tabbar') === null), { what: 'the strip to go' });
        steps.breadcrumbLeft = await app.execute(() => document.querySelector('.breadcrumb') !== null);
        return steps;
    });
    assert.deepEqual(value.afterMiddle, [
        { name: 'b.md', active: false, dirty: false },
        { name: 'c.md', active: true, dirty: false },
    ]);
    assert.deepEqual(value.afterCancel, [
        { name: 'b.md', active: false, dirty: false },
        { name: 'c.md', active: true, dirty: true },
    ]);
    assert.deepEqual(value.afterOthers, [{ name: 'c.md', active: true, dirty: true }]);
    assert.equal(value.breadcrumbLeft, false);
    assert.equal(readFileSync(c, 'utf8'), 'text of c\n', 'discarded text never reached the disk');
});

test('the path bar counts from the workspace, and a folder segment opens that folder in the tree', async (t) => {
    const ws = home.path('project');
    const doc = home.file('project/notes/plan.md', '# plan\n');
    const { value } = await withApp(t, home, {}, async (app) => {
        await openFromRecent(app, ws);
        await openHandedOver(app, doc);
        await waitFor(() => app.execute(() => document.querySelectorAll('.breadcrumb-seg').length === 2), { what: 'the path bar' });
        const segments = await app.execute(() =>
            [...document.querySelectorAll('.breadcrumb-seg, .breadcrumb-current')].map((s) => s.textContent),
        );
        await (await app.browser.$('//button[@class="breadcrumb-seg" and text()="notes"]')).click();
        const tree = await waitFor(
            () =>
                app.execute(() => {
                    const selected = document.querySelector('.tree-row.selected .tree-name')?.textContent;
                    const names = [...document.querySelectorAll('.tree-row .tree-name')].map((n) => n.textContent);
                    return names.includes('plan.md') && { selected, names };
                }),
            { what: 'the folder open in the tree' },
        );
        return { segments, tree };
    });
    assert.deepEqual(value.segments, ['project', 'notes', 'plan.md']);
    assert.deepEqual(value.tree, { selected: 'notes', names: ['notes', 'plan.md'] });
});
