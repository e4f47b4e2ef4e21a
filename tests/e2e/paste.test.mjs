// Pasting into the editor through the real X clipboard: HTML copied from a page in the engine becomes
// Markdown whose rendered text is the page's text; with the setting off the plain text goes in as it is.
// What the editor holds is read back from the document file, which autosave writes.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { afterEach, beforeEach, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { savedText } from './support/editorDocument.mjs';
import { focusEditor } from './support/editing.mjs';

// A home for each test: a setting, a session or a clipboard owner of one test never reaches the next.
let home;
const owners = [];
beforeEach(async () => {
    home = await makeHome();
});
afterEach(async () => {
    for (const owner of owners.splice(0)) {
        if (owner.exitCode === null && owner.signalCode === null) {
            owner.kill('SIGTERM');
            await once(owner, 'exit');
        }
    }
    await home?.dispose();
});

/** Makes xclip own the clipboard with `text` as `type` until the test ends. */
async function offerClipboard(type, text) {
    const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i'], {
        env: home.env,
        stdio: ['pipe', 'ignore', 'ignore'],
    });
    owners.push(owner);
    owner.stdin.end(text);
    await waitFor(
        () =>
            new Promise((resolve) => {
                const reader = spawn('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { env: home.env });
                let out = '';
                reader.stdout.on('data', (chunk) => (out += chunk));
                reader.on('exit', () => resolve(out.includes(type)));
            }),
        { what: `xclip to own the clipboard with ${type}` },
    );
}

/** The Markdown file the tests paste into, saved (so autosave writes it back) and empty. */
function freshDocument(name) {
    return home.file(`docs/${name}`, '');
}

/**
 * The preview's text once it shows `expected`, without what the preview adds around a code block (its
 * head with the language and the copy button, the line-number gutter).
 */
function previewText(app, expected) {
    return waitFor(
        () =>
            app.execute((expected) => {
                const body = document.querySelector('.markdown-body');
                if (!body?.textContent.includes(expected)) return false;
                const copy = body.cloneNode(true);
                for (const chrome of copy.querySelectorAll('.code-head, .code-gutter, button')) chrome.remove();
                return copy.textContent;
            }, expected),
        { what: `the preview to show ${expected}` },
    );
}

/** The page's text without any whitespace, to compare what reads the same. */
const squeezed = (text) => text.replace(/\s+/g, '');

// An article as a news or documentation site lays it out: headings, emphasis, links, code, lists with a
// start number, tasks, a nested quote, a table with a ragged row, text that talks about tags, and CJK.
const ARTICLE = `
<article>
  <h1>Release notes <code>v2.1</code></h1>
  <p>This release brings <strong>faster</strong> start-up, <em>smaller</em> downloads and
     <a href="https://example.org/changes">the full change list</a>. Use the &lt;details&gt; element
     for folded notes; never paste &lt;script&gt; tags. 中文 段落 也 支持。</p>
  <h2>Steps</h2>
  <ol start="3"><li>Download the package</li><li>Run <code>make install</code>
    <ul><li>as root</li><li>or with <b>sudo</b></li></ul></li></ol>
  <ul>
    <li class="task-list-item"><input type="checkbox" checked disabled> Tests pass</li>
    <li class="task-list-item"><input type="checkbox" disabled> Docs updated</li>
  </ul>
  <blockquote><p>Quoted once.</p><blockquote><p>Quoted twice.</p></blockquote></blockquote>
  <pre><code class="language-js">const answer = 42;
console.log(\`answer: \${answer}\`);</code></pre>
  <table>
    <thead><tr><th>Name</th><th>Size</th><th>Note</th></tr></thead>
    <tbody><tr><td>core</td><td>12 KB</td><td>a | b</td></tr><tr><td>extra</td></tr></tbody>
  </table>
  <p>Last line with <del>old</del> text.</p>
</article>`;

test('HTML copied from a page pastes as Markdown that renders to the page text', async (t) => {
    const doc = freshDocument('article.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        // The document first: opening it moves the focus into the editor.
        await focusEditor(app);
        // The page is shown in the engine and copied with the keyboard, as from any web page.
        const pageText = await app.execute((html) => {
            const page = document.createElement('div');
            page.id = 'e2e-page';
            page.contentEditable = 'true';
            page.style.cssText = 'position:fixed;inset:40px auto auto 40px;width:700px;z-index:9999;background:#fff';
            page.innerHTML = html;
            document.body.append(page);
            page.focus();
            const range = document.createRange();
            range.selectNodeContents(page);
            getSelection().removeAllRanges();
            getSelection().addRange(range);
            return page.textContent;
        }, ARTICLE);
        await app.browser.keys(['Control', 'c']);
        await app.execute(() => document.getElementById('e2e-page').remove());

        await focusEditor(app);
        await app.browser.keys(['Control', 'v']);
        const markdown = await savedText(doc, (text) => text.includes('Last line'), 'the pasted article on disk');

        for (const part of [
            '# Release notes `v2.1`',
            '**faster**',
            '[the full change list](https://example.org/changes)',
            '\\<details>',
            '中文段落也支持。',
            '3. Download the package',
            '4. Run `make install`',
            '   - as root',
            '- [x] Tests pass',
            '- [ ] Docs updated',
            '> > Quoted twice.',
            '```js\nconst answer = 42;',
            '| Name | Size | Note |\n| --- | --- | --- |',
            '| core | 12 KB | a \\| b |',
            '| extra |  |  |',
            '~~old~~',
        ]) {
            assert.ok(markdown.includes(part), `the Markdown holds ${JSON.stringify(part)}:\n${markdown}`);
        }

        // The preview renders the same text the page showed (CJK spacing aside, which the paste removes).
        const rendered = await previewText(app, 'Last line');
        assert.equal(squeezed(rendered), squeezed(pageText));
    });
});

test('with pasteAsMarkdown off the clipboard text goes in unconverted', async (t) => {
    await withApp(t, home, {}, (app) =>
        app.execute(() => {
            const key = 'zuvra-markdown-settings';
            const record = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":1}');
            record.state.pasteAsMarkdown = false;
            localStorage.setItem(key, JSON.stringify(record));
        }),
    );
    const doc = freshDocument('plain.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app);
        await app.execute(() => {
            const page = document.createElement('div');
            page.id = 'e2e-page';
            page.contentEditable = 'true';
            page.innerHTML = '<h2>Heading</h2><p>Plain <strong>bold</strong> and <code>code</code> end</p>';
            document.body.append(page);
            page.focus();
            getSelection().selectAllChildren(page);
        });
        await app.browser.keys(['Control', 'c']);
        await app.execute(() => document.getElementById('e2e-page').remove());
        await focusEditor(app);
        await app.browser.keys(['Control', 'v']);
        const text = await savedText(doc, (text) => text.includes('end'), 'the pasted text on disk');
        assert.match(text, /^Heading\n+Plain bold and code end\n*$/);
    });
});

test('text about tags pasted as HTML stays text, code keeps its backquotes', async (t) => {
    const doc = freshDocument('tags.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await offerClipboard(
            'text/html',
            '<p>Write &lt;details&gt; and &lt;script&gt;alert(1)&lt;/script&gt; as <code>a ``b`` c</code>.</p>' +
                '<pre><code>```\nfenced\n```</code></pre>',
        );
        await focusEditor(app);
        await app.browser.keys(['Control', 'v']);
        const markdown = await savedText(doc, (text) => text.includes('fenced'), 'the pasted HTML on disk');
        assert.equal(
            markdown,
            'Write \\<details> and \\<script>alert(1)\\</script> as ```a ``b`` c```.\n\n````\n```\nfenced\n```\n````',
        );
        const rendered = await previewText(app, 'Write');
        assert.match(rendered, /Write <details> and <script>alert\(1\)<\/script> as a ``b`` c\./);
    });
});
