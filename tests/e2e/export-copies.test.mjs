// Copies of a document in the real program: a standalone HTML page and a Markdown copy written where
// the save picker says, and rich text on the real X clipboard (read back with xclip), which "paste as
// plain text" brings back into the editor.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { waitFor, withApp } from './harness.mjs';
import { answerSavePicker, windowGone, windowNamed, xdotoolIn } from './support/desktop.mjs';
import { focusEditor, handOver, restartInSourceLanguage } from './support/editing.mjs';
import { clickUntil, makeDesktopHome, pointer, waitForFocus } from './support/pointer.mjs';
import { storeSettings } from './support/settings.mjs';

let home;
before(async () => {
    home = await makeDesktopHome();
    await storeSettings(home, { autoSave: false });
});
after(() => home?.dispose());

const xdotool = (...args) => xdotoolIn(home, ...args);

/** Runs the command titled `title` from the palette, opened with real keys. */
async function runFromPalette(app, title) {
    const keys = pointer(home);
    keys.keys('ctrl+shift+p');
    await waitFor(() => app.execute(() => document.activeElement?.classList.contains('palette-input')), {
        what: 'the palette',
    });
    await (await app.browser.$('.palette-input')).addValue(title);
    await waitFor(
        () => app.execute((title) => document.querySelector('.palette-row.active')?.textContent.includes(title), title),
        { what: `the palette to offer ${title}` },
    );
    keys.keys('Return');
}

async function openDocument(app, name, text) {
    const doc = home.file(`docs/${name}`, text);
    await restartInSourceLanguage(app, { autoSave: false });
    await handOver(app, doc);
    await waitFor(
        () =>
            app.execute((name) => {
                const tab = [...document.querySelectorAll('.tab')].find((t) => t.textContent.includes(name));
                return tab?.classList.contains('active') && document.querySelector('.cm-content') !== null;
            }, name),
        { what: `${name} in the editor` },
    );
    await waitForFocus(app);
    await focusEditor(app, { text: text.split('\n').find((line) => line.trim() !== '' && line !== '---') });
    return doc;
}

const clipboard = (target) =>
    execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', target], { encoding: 'utf8', env: home.env });

const DOCUMENT = [
    '---',
    'title: " 季度 <Report> & notes "',
    '---',
    '# 第一章 Intro',
    '',
    '**粗体** and `code` with $a^2+b^2=c^2$ and [a link](https://example.org).',
    '',
    '| 列 | Col |',
    '|---|---|',
    '| 甲 | b |',
    '',
    '```js',
    'const s = "text";',
    '```',
    '',
].join('\n');

test('the HTML export is a page of its own: title, inline math style, no address of the app', async (t) => {
    const out = home.path('out', 'page.html');
    execFileSync('mkdir', ['-p', home.path('out')]);
    await withApp(t, home, {}, async (app) => {
        await openDocument(app, 'quarter.md', DOCUMENT);
        await runFromPalette(app, '导出为 HTML…');
        await answerSavePicker(home, '导出 HTML', out);
        await waitFor(() => {
            try {
                return readFileSync(out, 'utf8').endsWith('</html>\n');
            } catch {
                return false;
            }
        }, { what: 'the page to be written' });
    });
    const page = readFileSync(out, 'utf8');
    assert.match(page, /^<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n/);
    assert.match(page, /<title>季度 &lt;Report&gt; &amp; notes<\/title>/);
    const styles = [...page.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => m[1]);
    assert.equal(styles.length, 2);
    assert.match(styles[0], /\.katex\{/);
    const urls = [...page.matchAll(/url\(([^)]*)\)/g)].map((m) => m[1]);
    assert.ok(urls.length > 0 && urls.every((u) => u.startsWith('fonts/KaTeX_')), urls.join(' '));
    assert.doesNotMatch(page, /zuvra:|asset:|ipc:|<script|src="\//);
    assert.match(page, /<body class="export-root">\n/);
    assert.match(page, /class="katex"/);
    assert.match(page, /第一章 Intro/);
    assert.doesNotMatch(page, /title: " 季度/, 'the front matter is not part of the page');
});

test('the Markdown copy holds the text as the editor has it, unsaved edits included', async (t) => {
    const out = home.path('out', 'copy.md');
    execFileSync('mkdir', ['-p', home.path('out')]);
    let doc;
    await withApp(t, home, {}, async (app) => {
        doc = await openDocument(app, 'draft.md', DOCUMENT);
        pointer(home).keys('ctrl+End');
        pointer(home).type('unsaved tail');
        await waitFor(() => app.execute(() => document.querySelector('.cm-content').textContent.includes('unsaved tail')), {
            what: 'the typed text',
        });
        await runFromPalette(app, '导出 Markdown 副本…');
        await answerSavePicker(home, '导出 Markdown 副本', out);
        await waitFor(() => {
            try {
                return readFileSync(out, 'utf8').includes('unsaved tail');
            } catch {
                return false;
            }
        }, { what: 'the copy to be written' });
    });
    assert.equal(readFileSync(out, 'utf8'), DOCUMENT + 'unsaved tail');
    assert.equal(readFileSync(doc, 'utf8'), DOCUMENT, 'the document itself stays as it was saved');
});

test('rich copy puts the styled markup and the Markdown on the clipboard; paste as plain text reads it back', async (t) => {
    const text = '# 标题 Heading\n\n**粗体** text and `code`.\n';
    await withApp(t, home, {}, async (app) => {
        await openDocument(app, 'rich.md', text);
        const keys = pointer(home);
        keys.keys('ctrl+alt+c');
        const html = await waitFor(() => {
            try {
                return clipboard('TARGETS').includes('text/html') && clipboard('text/html');
            } catch {
                return false;
            }
        }, { what: 'rich text on the clipboard' });
        // The markup itself, with the styles of each kind of element, not a re-serialisation of it.
        assert.equal(
            html,
            '<div style="font-family:-apple-system,&quot;PingFang SC&quot;,&quot;Microsoft YaHei&quot;,sans-serif;' +
                'font-size:15px;line-height:1.75;color:#24292f;background:#ffffff;padding:4px 0">' +
                '<h1 id="标题-heading" data-source-line="1" style="font-size:1.7em;font-weight:600;margin:1.2em 0 .6em;' +
                'padding-bottom:.3em;border-bottom:1px solid #eaeef2">标题 Heading</h1>\n' +
                '<p data-source-line="3" style="margin:0 0 1em"><strong data-source-line="3" style="font-weight:600">粗体</strong>' +
                ' text and <code data-source-line="3" style="background:#f0f2f4;padding:.2em .4em;border-radius:4px;' +
                'font-family:Menlo,Consolas,monospace;font-size:.9em">code</code>.</p></div>',
        );
        for (const target of ['UTF8_STRING', 'text/plain;charset=utf-8']) {
            assert.equal(clipboard(target), text, target);
        }

        keys.keys('ctrl+End', 'ctrl+alt+v');
        await waitFor(
            () => app.execute((text) => document.querySelector('.cm-content').textContent.split('标题 Heading').length === 3, text),
            { what: 'the pasted text' },
        );
    });
});

test("the preview's copy button and the copy-path command put plain text on the clipboard", async (t) => {
    let doc;
    await withApp(t, home, {}, async (app) => {
        doc = await openDocument(app, 'code.md', '# Code\n\n```js\nconst answer = 42;\n```\n');
        const mouse = pointer(home);
        await waitFor(() => app.execute(() => document.querySelector('.markdown-body .code-copy') !== null), {
            what: "the preview's copy button",
        });
        await clickUntil(app, mouse, '.markdown-body .code-copy', () => {
            try {
                return clipboard('UTF8_STRING').replace(/\n$/, '') === 'const answer = 42;';
            } catch {
                return false;
            }
        }, 'the code on the clipboard');

        await runFromPalette(app, '复制文件路径');
        await waitFor(() => {
            try {
                return clipboard('UTF8_STRING') === doc;
            } catch {
                return false;
            }
        }, { what: 'the path on the clipboard' });
    });
});

test('exporting over an existing file asks first, and a refusal keeps the file', async (t) => {
    const existing = home.file('out/keep.html', 'old page');
    await withApp(t, home, {}, async (app) => {
        await openDocument(app, 'over.md', '# Over\n\nnew text\n');
        await runFromPalette(app, '导出为 HTML…');
        const picker = await windowNamed(home, '导出 HTML');
        const ofProgram = () => {
            try {
                return xdotool('search', '--onlyvisible', '--pid', String(app.pid)).split('\n');
            } catch {
                return [];
            }
        };
        const before = new Set(ofProgram());
        xdotool('windowfocus', '--sync', picker);
        xdotool('key', '--delay', 60, 'ctrl+a');
        xdotool('type', '--delay', 20, existing);
        xdotool('key', 'Return');
        const question = await waitFor(() => ofProgram().find((id) => !before.has(id)), {
            what: 'the question whether to replace the file',
        });
        xdotool('windowfocus', '--sync', question);
        xdotool('key', 'Escape');
        await waitFor(() => !ofProgram().includes(question), { what: 'the question to close' });
        xdotool('windowfocus', '--sync', picker);
        xdotool('key', 'Escape');
        await windowGone(home, picker);
    });
    assert.equal(readFileSync(existing, 'utf8'), 'old page');
});
