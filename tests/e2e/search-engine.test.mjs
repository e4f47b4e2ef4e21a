// The folder search command in the real program: its answer through the bridge, its error text,
// and a long search that holds neither the window nor the order of the answers.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { makeHome, withApp } from './harness.mjs';

let home;
before(async () => {
    home = await makeHome();
    home.file('notes/a.md', '中文 foo\r\n😀 foo\n');
    home.file('notes/build/skipped.md', 'foo\n');
    // Every line makes the expression engine backtrack until its limit: a search of seconds.
    home.file('slow/a.md', `${'a'.repeat(400)}!\n`.repeat(500));
});
after(() => home?.dispose());

const args = (root, query, more = {}) => ({
    root, query, caseSensitive: false, wholeWord: false, useRegex: false, maxResults: 0, ...more,
});

test('a search answers matches in characters and fails with the expression text', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const root = home.path('notes');
        const found = await app.invoke('search_in_folder', args(root, 'foo'));
        assert.deepEqual(found.value, {
            matches: [
                { path: `${root}/a.md`, line: 1, column: 4, line_text: '中文 foo', match_start: 4, match_end: 7 },
                { path: `${root}/a.md`, line: 2, column: 3, line_text: '😀 foo', match_start: 3, match_end: 6 },
            ],
            truncated: false,
            scanned_files: 1,
            incomplete: false,
        });
        const failed = await app.invoke('search_in_folder', args(root, 'a(', { useRegex: true }));
        assert.deepEqual(failed, { ok: false, rejected: '无效的搜索表达式：missing closing parenthesis at offset 2' });
    });
});

test('a long search leaves the window answering, and searches answer in the order asked', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const order = await app.executeAsync(
            (slow, fast, done) => {
                const order = [];
                const invoke = window.__zuvra.invoke;
                Promise.all([
                    invoke('search_in_folder', slow).then((r) => order.push(`slow ${r.scanned_files}`)),
                    invoke('search_in_folder', fast).then((r) => order.push(`fast ${r.matches.length}`)),
                    invoke('app_version').then(() => order.push('version')),
                ]).then(() => done(order), (error) => done([String(error)]));
            },
            args(home.path('slow'), '(a|a)+$|zzz', { useRegex: true }),
            args(home.path('notes'), 'foo'),
        );
        // The newer search stops the slow one, wherever it had got to.
        assert.deepEqual(order.map((said) => said.replace(/^slow [01]$/, 'slow')), ['version', 'slow', 'fast 2']);
    });
});

test('a newer search stops the one still walking, which answers at once as truncated', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const answers = await app.executeAsync(
            (slow, cancel, done) => {
                const invoke = window.__zuvra.invoke;
                const slowAnswer = invoke('search_in_folder', slow);
                // Asked for once the slow one is surely walking its file.
                setTimeout(() => {
                    Promise.all([slowAnswer, invoke('search_in_folder', cancel)]).then(done, (error) => done(String(error)));
                }, 300);
            },
            args(home.path('slow'), '(a|a)+$|zzz', { useRegex: true }),
            args(home.path('slow'), ''),
        );
        const [slow, cancel] = answers;
        assert.equal(slow.truncated, true, JSON.stringify(slow));
        assert.equal(slow.incomplete, true);
        assert.deepEqual(cancel, { matches: [], truncated: false, scanned_files: 0, incomplete: false });
    });
});

test('a search keeps to the file scope', async (t) => {
    await withApp(t, home, {}, async (app) => {
        for (const root of ['/etc', '/proc', '/usr/share']) {
            assert.deepEqual(await app.invoke('search_in_folder', args(root, 'root')), {
                ok: false,
                rejected: `forbidden path: ${root}`,
            });
        }
    });
});
