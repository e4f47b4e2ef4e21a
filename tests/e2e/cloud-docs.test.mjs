// Cloud documents in the real program, against the stand-in of the sign-in and document services:
// the current document goes up with its image, an edit of its cloud tab goes up by itself once after
// the pause, a second machine (a fresh home) opens it from the panel with its image in the preview,
// the panel renames and deletes it, and documents whose names are paths open inside the cache or not
// at all.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { launch, makeHome, waitFor } from './harness.mjs';
import { pointAtStandin, startStandin } from './support/standin.mjs';
import { focusEditor, handOver, noticeText, restartInSourceLanguage, typeAtEnd } from './support/editing.mjs';
import { openFromRecent } from './support/workspace.mjs';
import { makePng } from './support/png.mjs';

const CLIENT_ID = 'zm_e2eCloudDocsClient0001';

let standin;
const homes = [];
const apps = [];

before(async () => {
    standin = await startStandin({ clientId: CLIENT_ID });
});

after(async () => {
    for (const app of apps) await app.close();
    await standin?.stop();
    for (const home of homes) await home.dispose();
});

afterEach(async (t) => {
    if (t.passed === false) for (const app of apps) t.diagnostic(`program output:\n${app.output()}`);
});

/** A home whose program talks to the stand-in, started and signed in as the stand-in's tester. */
async function signedInApp(settings = {}) {
    const home = await makeHome();
    homes.push(home);
    pointAtStandin(home, standin, CLIENT_ID);
    const app = await launch(home);
    apps.push(app);
    await app.waitForInterface();
    const signIn = await app.invoke('cloud_sso_login_password', { account: 'tester@example.com', password: 'correct horse' });
    assert.equal(signIn.ok, true, JSON.stringify(signIn));
    // The page reads the stored sign-in when it starts.
    await restartInSourceLanguage(app, settings);
    return { home, app };
}

/** A listing of `count` documents, the n-th titled `title(n)` at `path(n)`. */
const listingOf = (count, title, path) =>
    Array.from({ length: count }, (_, n) => ({
        doc_key: n.toString(16).padStart(32, '0'),
        title: title(n),
        rel_path: path(n),
        rev: 1,
        size_bytes: 10,
        content_sha: 'a'.repeat(64),
        updated_at: '2026-01-01T00:00:00Z',
    }));
const documentPuts = async () =>
    (await standin.log()).filter((request) => request.method === 'PUT' && request.path.startsWith('/api/v1/docs/')).length;

const storedImages = async () => (await fetch(`${standin.origin}/_standin/assets`)).json();

async function listed(app) {
    const answer = await app.invoke('cloud_list_docs');
    assert.equal(answer.ok, true, JSON.stringify(answer));
    return answer.value;
}

/** Clicks the element `selector` whose text is `text` (the first one), as the user would. */
async function clickText(app, selector, text, { button = 'left' } = {}) {
    const index = await waitFor(
        async () => {
            const at = await app.execute(
                (selector, text) => [...document.querySelectorAll(selector)].findIndex((el) => el.textContent.trim() === text),
                selector,
                text,
            );
            return at >= 0 ? { at } : false;
        },
        { what: `${selector} reading ${text}` },
    );
    await (await app.browser.$$(selector))[index.at].click({ button });
}

async function waitForNotice(app, text) {
    let seen = null;
    try {
        await waitFor(async () => (seen = await noticeText(app)) === `✓ ${text}` || false, { ms: 30_000, what: `the notice ${text}` });
    } catch (error) {
        const dialog = await app.execute(() => document.querySelector('.overlay')?.outerHTML ?? null);
        throw new Error(`${error.message}; the toast read ${seen}; dialog ${dialog}`);
    }
}

/** Opens the cloud section of the sidebar and waits until it lists `count` documents. */
async function openPanel(app, count) {
    await app.browser.$('.cloud-folder-head').click();
    await waitFor(async () => (await app.browser.$$('.cloud-folder-item')).length === count || false, {
        ms: 30_000,
        what: `${count} rows in the cloud panel`,
    });
}

const xdotool = (home, ...args) => execFileSync('xdotool', args, { encoding: 'utf8', env: home.env }).trim();

/** Answers the desktop's message box titled `name` with a key. */
async function answerBox(home, name, key) {
    const id = await waitFor(
        () => {
            try {
                return xdotool(home, 'search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0];
            } catch {
                return undefined;
            }
        },
        { what: `a window named ${name}` },
    );
    xdotool(home, 'windowfocus', '--sync', id);
    xdotool(home, 'key', key);
}

let first;
let docKey;

test('the current document goes up with the image it links to', async () => {
    first = await signedInApp();
    const folder = first.home.path('notes');
    mkdirSync(path.join(folder, 'img'), { recursive: true });
    writeFileSync(path.join(folder, 'img', 'shot.png'), makePng(40, 30, 3));
    const doc = path.join(folder, 'plan.md');
    writeFileSync(doc, '# Plan\n\n![shot](img/shot.png)\n');
    const { app } = first;
    await handOver(app, doc);
    await focusEditor(app, { text: 'Plan' });
    await app.browser.$('.editor-host .cm-content').click({ button: 'right' });
    await clickText(app, '.context-menu-item', '上传到云文档');
    await waitForNotice(app, '已上传到云文档：plan.md');
    const docs = await listed(app);
    assert.deepEqual(docs.map((d) => [d.rel_path, d.title]), [['plan.md', 'plan']]);
    docKey = docs[0].doc_key;
    const images = Object.values(await storedImages());
    assert.equal(images.length, 1);
    assert.equal(images[0].stores, 1);
});

test('an edit of the cloud tab goes up by itself, once, after the pause', async () => {
    const { app } = first;
    await openPanel(app, 1);
    await app.browser.$('.cloud-folder-item').click();
    await waitForNotice(app, '已从云端打开：plan.md');
    await waitFor(
        () => app.execute(() => document.querySelector('.tab.active .tab-cloud-badge') !== null && document.querySelector('.tab.active')?.title.includes('/cloud-docs/')),
        { what: 'the cloud tab of the cache copy' },
    );
    const before = await documentPuts();
    await focusEditor(app, { text: 'Plan' });
    await typeAtEnd(app, 'more');
    await waitFor(
        async () => (await documentPuts()) === before + 1 && (await app.execute(() => document.querySelector('.tab.active .tab-dirty') === null)),
        { ms: 30_000, what: 'the automatic upload and the saved mark' },
    );
    assert.equal(await documentPuts(), before + 1, 'one upload for one pause');
    const body = await app.invoke('cloud_download_doc', { docKey });
    assert.equal(body.ok, true, JSON.stringify(body));
    assert.match(body.value.content, /more\s*$/);
    assert.deepEqual(body.value.assets.map((a) => a.ref_path), ['img/shot.png'], 'the image stays listed');
});

let second;

test('a fresh home opens it from the panel and shows its image in the preview', async () => {
    second = await signedInApp();
    const { app } = second;
    await openPanel(app, 1);
    await app.browser.$('.cloud-folder-item').click();
    await waitForNotice(app, '已从云端打开：plan.md');
    const drawn = await waitFor(
        () =>
            app.execute(() => {
                const img = document.querySelector('.preview-scroll img');
                return img?.complete && img.naturalWidth > 0 ? { width: img.naturalWidth, src: img.getAttribute('src') } : false;
            }),
        { ms: 30_000, what: 'the image in the preview' },
    );
    assert.equal(drawn.width, 40);
    const screenshot = second.home.path('cloud-panel.png');
    execFileSync('import', ['-window', 'root', screenshot], { env: second.home.env });
    if (process.env.ZUVRA_E2E_SHOTS) execFileSync('cp', [screenshot, process.env.ZUVRA_E2E_SHOTS]);
});

test('the panel renames the document and then deletes it', async () => {
    const { app, home } = second;
    await app.browser.$('.cloud-folder-item').click({ button: 'right' });
    await clickText(app, '.context-menu-item', '重命名…');
    const field = await app.browser.$('.dialog .text-input-field');
    await field.waitForExist();
    // The prompt starts with the whole title selected: typing replaces it.
    await waitFor(() => app.execute(() => document.activeElement?.classList.contains('text-input-field')), { what: 'the focused field' });
    await app.browser.keys('budget 2026');
    await app.browser.keys('Enter');
    await waitForNotice(app, '已重命名为「budget 2026」');
    assert.deepEqual((await listed(app)).map((d) => [d.rel_path, d.title]), [['budget 2026.md', 'budget 2026']]);
    await waitFor(() => app.execute(() => document.querySelector('.cloud-folder-item .name-text')?.textContent === '📄 budget 2026'), {
        what: 'the renamed row',
    });

    await app.browser.$('.cloud-folder-item').click({ button: 'right' });
    await clickText(app, '.context-menu-item', '从云端删除…');
    await answerBox(home, '删除云文档', 'Return');
    await waitForNotice(app, '已从云端删除：budget 2026');
    assert.deepEqual(await listed(app), []);
    await waitFor(() => app.execute(() => document.querySelector('.cloud-folder-hint') !== null), { what: 'the empty hint' });
});

test('documents whose names are paths open inside the cache or not at all', async () => {
    const { app, home } = second;
    await standin.options({ hostile_docs: true });
    await restartInSourceLanguage(app);
    await openPanel(app, 7);
    const refused = '⚠ 网络请求失败：云文档的名称无法用作本地文件名，未写入任何文件';
    // Refusals alternate with openings, so each click changes the toast.
    const clicks = [
        ['hostile-dotdot', '✓ 已从云端打开：victim.md'],
        ['hostile-nul', refused],
        ['hostile-absolute', '✓ 已从云端打开：victim.md'],
        ['hostile-control', refused],
        ['hostile-slash', '✓ 已从云端打开：c.md'],
        ['hostile-long', refused],
        ['hostile-title', '✓ 已从云端打开：victim-title.md'],
    ];
    for (const [key, toast] of clicks) {
        await app.browser.$(`.cloud-folder-item[data-cloud-doc="${key}"]`).click();
        await waitFor(async () => (await noticeText(app)) === toast || false, { ms: 30_000, what: `${toast} after ${key}` });
    }
    const cache = (await app.invoke('cloud_cache_dir')).value;
    const written = readdirSync(home.path('.'), { recursive: true, withFileTypes: true })
        .filter((entry) => entry.isFile() && /^(victim|c\.md|x\.md|bell)/.test(entry.name))
        .map((entry) => path.relative(cache, path.join(entry.parentPath ?? entry.path, entry.name)));
    // The one image whose link stays inside the cache is placed there too.
    assert.deepEqual(written.sort(), ['a/c.md', 'notes/victim-title.md', 'tmp/victim.md', 'victim-title.png', 'victim.md']);
});

test('opening a changed cloud document again: a clean tab takes the new text, unsaved edits stay and the cloud text is kept', async () => {
    // Without autosave, typed text stays unsaved for as long as the test needs.
    const { app } = await signedInApp({ autoSave: false });
    // Another device writes the document each time.
    const elsewhere = async (content) => {
        const put = await app.invoke('cloud_upload_doc_v2', { relPath: 'draft.md', title: 'draft', content });
        assert.equal(put.ok, true, JSON.stringify(put));
        return put.value.doc_key;
    };
    const key = await elsewhere('first version\n');
    const editorText = () => app.execute(() => document.querySelector('.editor-host .cm-content')?.textContent ?? null);
    const openRow = async () => {
        await waitFor(async () => (await app.browser.$$(`.cloud-folder-item[data-cloud-doc="${key}"]`)).length === 1 || false, {
            what: 'the row of the document',
        });
        await app.browser.$(`.cloud-folder-item[data-cloud-doc="${key}"]`).click();
    };
    await app.browser.$('.cloud-folder-head').click();
    await openRow();
    await focusEditor(app, { text: 'first version' });
    const tabsOf = () => app.execute(() => [...document.querySelectorAll('.tab')].map((tab) => tab.title));
    const [cachePath] = await tabsOf();

    await elsewhere('second version\n');
    await openRow();
    await waitFor(async () => (await editorText()) === 'second version' || false, { what: 'the clean tab to take the new text' });
    assert.deepEqual(await tabsOf(), [cachePath]);
    assert.equal(readFileSync(cachePath, 'utf8'), 'second version\n');

    await focusEditor(app, { text: 'second version' });
    await typeAtEnd(app, 'my edit');
    await waitFor(() => app.execute(() => document.querySelector('.tab.active .tab-dirty') !== null), { what: 'the unsaved mark' });
    await elsewhere('third version\n');
    await openRow();
    const folder = path.dirname(cachePath);
    const copy = await waitFor(
        () => readdirSync(folder).find((name) => name.startsWith('draft (') && readFileSync(path.join(folder, name), 'utf8') === 'third version\n'),
        { what: 'the cloud text kept beside the edits' },
    );
    await waitFor(async () => (await noticeText(app)) === `⚠ 云端版本与未保存的修改不同，已另存为：${path.join(folder, copy)}` || false, {
        what: 'the user told where the cloud text is',
    });
    assert.match(await editorText(), /my edit/);
    assert.equal(readFileSync(cachePath, 'utf8'), 'second version\n', 'the file keeps what the tab last saved');
    const body = await app.invoke('cloud_download_doc', { docKey: key });
    assert.equal(body.value.content, 'third version\n', 'the newer cloud text is not overwritten');
});

test('a failed automatic upload is shown, marks the tab, and goes up later without another key', async () => {
    const { app } = await signedInApp();
    const put = await app.invoke('cloud_upload_doc_v2', { relPath: 'retry.md', title: 'retry', content: 'start\n' });
    assert.equal(put.ok, true, JSON.stringify(put));
    const key = put.value.doc_key;
    await app.browser.$('.cloud-folder-head').click();
    const row = `.cloud-folder-item[data-cloud-doc="${key}"]`;
    await waitFor(async () => (await app.browser.$$(row)).length === 1 || false, { what: 'the row of the document' });
    await app.browser.$(row).click();
    await focusEditor(app, { text: 'start' });
    const badge = () => app.execute(() => document.querySelector('.tab.active .tab-cloud-badge')?.className ?? null);
    assert.equal(await badge(), 'tab-cloud-badge');

    await standin.set(`/api/v1/docs/${key}`, { status: 503, body: { error: 'maintenance' }, times: 1 });
    await typeAtEnd(app, ' and more');
    await waitFor(async () => (await noticeText(app))?.startsWith('⚠ 自动上传到云端失败，稍后将重试：') || false, {
        ms: 30_000,
        what: 'the failure shown',
    });
    assert.equal(await badge(), 'tab-cloud-badge unsynced');
    assert.ok(await app.execute(() => document.querySelector('.tab.active .tab-dirty') !== null));

    // No key is pressed again: the retry goes up on its own.
    await waitFor(
        async () => (await badge()) === 'tab-cloud-badge' && (await app.execute(() => document.querySelector('.tab.active .tab-dirty') === null)),
        { ms: 90_000, what: 'the retried upload' },
    );
    const body = await app.invoke('cloud_download_doc', { docKey: key });
    assert.match(body.value.content, /^start\s+and more\s*$/);
});

test('a listing of 100,000 documents opens and scrolls to its end, drawing only the rows in view', async () => {
    const listing = listingOf(100_000, (n) => `note ${n}`, (n) => `folder ${String(n % 100).padStart(2, '0')}/note ${n}.md`);
    await standin.set('/api/v1/docs', { body: listing });
    try {
        const { app } = await signedInApp();
        await app.browser.$('.cloud-folder-head').click();
        await waitFor(() => app.execute(() => document.querySelector('.cloud-folder-head .name')?.textContent === '☁ 云文档 (100000)'), {
            ms: 120_000,
            what: 'the whole listing counted',
        });
        const shown = () =>
            app.execute(() => ({
                drawn: document.querySelectorAll('.cloud-folder-item, .cloud-folder-group').length,
                titles: [...document.querySelectorAll('.cloud-folder-item .name-text')].map((el) => el.textContent),
            }));
        await waitFor(async () => (await shown()).titles[0] === '📄 note 0' || false, { ms: 60_000, what: 'the first rows' });
        await app.execute(() => {
            const box = document.querySelector('.file-tree');
            box.scrollTop = box.scrollHeight;
        });
        const end = await waitFor(async () => {
            const now = await shown();
            return now.titles.at(-1) === '📄 note 99999' && now;
        }, { ms: 60_000, what: 'the last row drawn' });
        assert.ok(end.drawn < 200, `${end.drawn} rows drawn`);
    } finally {
        await standin.clear('/api/v1/docs');
    }
});

test('a long listing crosses the call channel in slices that join to the listing, each read once by its own page', async () => {
    const listing = listingOf(20_000, (n) => `笔记 ${n} 😀`, (n) => `文件夹 ${n % 10}/笔记 ${n}.md`);
    await standin.set('/api/v1/docs', { body: listing });
    try {
        const { app } = await signedInApp();
        const joined = await app.executeAsync((done) => {
            window.__zuvra.invoke('cloud_list_docs').then(
                (docs) => done({ count: docs.length, first: docs[0].title, last: docs.at(-1).title }),
                (reason) => done({ rejected: String(reason) }),
            );
        });
        assert.deepEqual(joined, { count: 20_000, first: '笔记 0 😀', last: '笔记 19999 😀' });

        const refused = '"Command cloud_list_docs not allowed by ACL"';
        const gone = JSON.stringify('命令答案的这一部分不存在或已过期');
        const seen = await app.executeAsync((done) => {
            const send = (message) => window.__zuvraChannel.send(message);
            (async () => {
                const first = await send({ name: 'cloud_list_docs', args: '{}' });
                const part = { name: 'cloud_list_docs', part: first.partsId };
                const unkeyed = await window.webkit.messageHandlers.zuvra.postMessage({ ...part, index: 0 });
                const wrongKey = await window.webkit.messageHandlers.zuvra.postMessage({ ...part, index: 0, key: 'a guess' });
                const otherCommand = await send({ ...part, name: 'fs|read_dir', index: 0 });
                const unknownId = await send({ ...part, part: `${first.partsId}9`, index: 0 });
                const pastTheEnd = await send({ ...part, index: first.parts });
                const notANumber = await send({ ...part, index: '0' });
                const slice = await send({ ...part, index: 0 });
                const again = await send({ ...part, index: 0 });
                const second = await send({ ...part, index: 1 });
                done({
                    first: { ok: first.ok, sliced: first.parts > 1, json: first.json ?? null },
                    unkeyed: unkeyed.json,
                    wrongKey: wrongKey.json,
                    otherCommand: otherCommand.json,
                    unknownId: unknownId.json,
                    pastTheEnd: pastTheEnd.json,
                    notANumber: notANumber.json,
                    slice: { ok: slice.ok, length: JSON.parse(slice.json).length, first: JSON.parse(slice.json)[0].title },
                    again: again.json,
                    second: second.ok,
                    partsId: first.partsId,
                });
            })().catch((error) => done({ failed: String(error) }));
        });
        assert.deepEqual(seen.first, { ok: true, sliced: true, json: null }, JSON.stringify(seen).slice(0, 400));
        for (const key of ['unkeyed', 'wrongKey']) assert.equal(seen[key], refused, key);
        for (const key of ['otherCommand', 'unknownId', 'pastTheEnd', 'notANumber', 'again']) assert.equal(seen[key], gone, key);
        assert.equal(seen.slice.ok, true);
        assert.ok(seen.slice.length > 0 && seen.slice.length < 20_000, `${seen.slice.length} documents in the first slice`);
        assert.equal(seen.slice.first, '笔记 0 😀');
        assert.equal(seen.second, true);

        // The page that asked is gone: the new one cannot read what the old one left unread.
        await restartInSourceLanguage(app);
        const afterReload = await app.executeAsync(
            (partsId, done) => {
                window.__zuvraChannel.send({ name: 'cloud_list_docs', part: partsId, index: 2 }).then((reply) => done(reply.json));
            },
            seen.partsId,
        );
        assert.equal(afterReload, gone);
    } finally {
        await standin.clear('/api/v1/docs');
    }
});

test('the workspace tree below the section draws the rows in view once the open section above it closes', async () => {
    const listing = listingOf(2000, (n) => `note ${n}`, (n) => `note ${n}.md`);
    await standin.set('/api/v1/docs', { body: listing });
    try {
        const { app, home } = await signedInApp();
        const workspace = home.path('tall');
        mkdirSync(workspace, { recursive: true });
        for (let n = 0; n < 300; n++) writeFileSync(path.join(workspace, `file-${String(n).padStart(3, '0')}.md`), '');
        await openFromRecent(app, workspace);
        await waitFor(() => app.execute(() => document.querySelector('.cloud-folder-head .name')?.textContent === '☁ 云文档 (2000)'), {
            what: 'the listing counted',
        });
        // Clicked in the page: a click through the driver would scroll the header into view first.
        const toggle = () => app.execute(() => document.querySelector('.cloud-folder-head').click());
        await toggle();
        await waitFor(() => app.execute(() => document.querySelectorAll('.cloud-folder-item').length > 0), { what: 'the section open' });
        await app.execute(() => {
            document.querySelector('.file-tree').scrollTop = 3000;
        });
        await waitFor(
            () => app.execute(() => [...document.querySelectorAll('.cloud-folder-item .name-text')].some((el) => el.textContent === '📄 note 120')),
            { what: 'the section scrolled' },
        );
        await toggle();
        const inView = () =>
            app.execute(() => {
                const view = document.querySelector('.file-tree').getBoundingClientRect();
                return [...document.querySelectorAll('.tree-row')]
                    .filter((row) => {
                        const box = row.getBoundingClientRect();
                        return box.bottom > view.top && box.top < view.bottom;
                    })
                    .map((row) => row.dataset.path.split('/').pop());
            });
        const shown = await waitFor(async () => {
            const names = await inView();
            return names.length > 10 && names;
        }, { ms: 5_000, what: 'tree rows in view' });
        assert.equal(await app.execute(() => document.querySelector('.file-tree').scrollTop), 3000);
        assert.ok(shown.includes('file-110.md'), shown.join(' '));
    } finally {
        await standin.clear('/api/v1/docs');
    }
});

test('uploads from the tab bar and the recent list, with no workspace open, keep the document’s image', async () => {
    const { app, home } = await signedInApp();
    const folder = home.path('loose');
    mkdirSync(path.join(folder, 'img'), { recursive: true });
    writeFileSync(path.join(folder, 'img', 'pic.png'), makePng(20, 10, 7));
    const doc = path.join(folder, 'photo.md');
    writeFileSync(doc, '# Photo\n\n![pic](img/pic.png)\n');
    await handOver(app, doc);
    await focusEditor(app, { text: 'Photo' });
    const imagesOf = async (key) => {
        const body = await app.invoke('cloud_download_doc', { docKey: key });
        assert.equal(body.ok, true, JSON.stringify(body));
        return body.value.assets.map((asset) => asset.ref_path);
    };

    await app.browser.$('.tab.active').click({ button: 'right' });
    await clickText(app, '.context-menu-item', '上传到云文档');
    await waitForNotice(app, '已上传到云文档：photo.md');
    const key = (await listed(app)).find((d) => d.rel_path === 'photo.md').doc_key;
    assert.deepEqual(await imagesOf(key), ['img/pic.png'], 'the tab bar’s upload');

    const row = `.recent-file[title="${doc}"]`;
    await waitFor(() => app.execute((row) => document.querySelector(`${row} .recent-cloud-badge`) !== null, row), {
        what: 'the recent entry known to be in the cloud',
    });
    await app.browser.$(row).click({ button: 'right' });
    await clickText(app, '.context-menu-item', '更新云端副本');
    await waitForNotice(app, '云端已是最新');
    assert.deepEqual(await imagesOf(key), ['img/pic.png'], 'the recent list’s update');
});
