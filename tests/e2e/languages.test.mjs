// The interface speaks the desktop's language: under a German or Japanese desktop, and after the
// language setting changes, no view shows a Simplified-Chinese source text.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { restartInSourceLanguage } from './support/editing.mjs';

// Characters that only Simplified Chinese writes: Japanese uses other forms for each of them, so a
// Japanese view showing one of them shows an untranslated source text.
const SIMPLIFIED_ONLY = /[设编辑视帮签页档载开关闭转这说复删择项认输显导栏览击确动态换尚属扩码钮户个为发现进选种]/u;
const HAN = /\p{Script=Han}/u;

let home;
let document;
let localeDir;
before(async () => {
    home = await makeHome();
    // The engine takes its languages from the C library's locale, which must exist on the machine;
    // build the two this suite needs into a folder of its own instead of touching the system's.
    localeDir = path.join(home.root, 'locales');
    await mkdir(localeDir);
    for (const [source, name] of [['de_DE', 'de_DE.UTF-8'], ['ja_JP', 'ja_JP.UTF-8']]) {
        execFileSync('localedef', ['-i', source, '-f', 'UTF-8', path.join(localeDir, name)], { stdio: 'ignore' });
    }
    // A document of plain ASCII, so that every Han character on screen comes from the interface.
    document = path.join(home.home, 'notes.md');
    await writeFile(document, '# Notes\n\nSome text with a [link](https://example.com).\n\n- one\n- two\n');
});
after(() => home?.dispose());

/** Every text a user can see or hear: the page's visible text and its labels, tooltips and placeholders. */
const shownTexts = (app) =>
    app.execute(() => {
        const texts = [document.body.innerText];
        for (const element of document.querySelectorAll('[title], [aria-label], [placeholder], [alt]')) {
            for (const name of ['title', 'aria-label', 'placeholder', 'alt']) {
                const value = element.getAttribute(name);
                if (value) texts.push(value);
            }
        }
        return texts;
    });

const offending = (texts, pattern) =>
    texts
        .flatMap((text) => text.split('\n'))
        .filter((line) => pattern.test(line))
        .slice(0, 20);

for (const { lang, htmlLang, pattern } of [
    { lang: 'de_DE.UTF-8', htmlLang: 'de', pattern: HAN },
    { lang: 'ja_JP.UTF-8', htmlLang: 'ja', pattern: SIMPLIFIED_ONLY },
]) {
    test(`under LANG=${lang} no view shows a source text`, async (t) => {
        const env = home.env;
        const saved = { LANG: env.LANG, LANGUAGE: env.LANGUAGE, LC_ALL: env.LC_ALL, LOCPATH: env.LOCPATH };
        Object.assign(env, { LANG: lang, LANGUAGE: '', LC_ALL: '', LOCPATH: localeDir });
        try {
            await withApp(t, home, { args: [document] }, async (app) => {
                await waitFor(() => app.execute(() => document.documentElement.lang), { what: 'the language' });
                assert.equal(await app.execute(() => document.documentElement.lang), htmlLang);
                // Give the views a moment to show the document.
                await new Promise((resolve) => setTimeout(resolve, 1500));
                assert.deepEqual(offending(await shownTexts(app), pattern), []);
            });
        } finally {
            Object.assign(env, saved);
            for (const [name, value] of Object.entries(saved)) if (value === undefined) delete env[name];
        }
    });
}

test('changing the language setting changes every view', async (t) => {
    await withApp(t, home, { args: [document] }, async (app) => {
        for (const { locale, htmlLang, pattern } of [
            { locale: 'de-DE', htmlLang: 'de', pattern: HAN },
            { locale: 'ja-JP', htmlLang: 'ja', pattern: SIMPLIFIED_ONLY },
        ]) {
            await restartInSourceLanguage(app, { locale });
            await waitFor(async () => (await app.execute(() => document.documentElement.lang)) === htmlLang, {
                what: `the ${locale} interface`,
            });
            await new Promise((resolve) => setTimeout(resolve, 1000));
            assert.deepEqual(offending(await shownTexts(app), pattern), [], locale);
        }
    });
});
