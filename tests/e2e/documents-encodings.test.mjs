// Documents in every encoding the program reads, opened from the command line, edited and saved: the
// file becomes UTF-8 without a byte-order mark with LF line breaks, and the page still tells the
// encoding the file was read in.

import assert from 'node:assert/strict';
import { copyFileSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor, press, typeAtEnd } from './support/editing.mjs';

const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/encodings');
const sample = readFileSync(path.join(fixtures, 'sample.txt'), 'utf8');

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

// Each fixture, the encoding the page tells, and whether it carries the extra line of four-byte
// characters (GB18030 only).
const table = JSON.parse(readFileSync(path.join(fixtures, 'cases.json'), 'utf8'));
const cases = table.cases.map(([file, encoding, fourByte]) => [file, encoding, fourByte ? `${sample}${table.fourByteLine}\n` : sample]);

for (const [fixture, encoding, text] of cases) {
    test(`${fixture}: read as ${encoding}, saved as UTF-8 with LF breaks`, async (t) => {
        const doc = home.path('docs', fixture);
        home.file(path.join('docs', fixture));
        copyFileSync(path.join(fixtures, fixture), doc);
        const { value } = await withApp(t, home, { args: [doc] }, async (app) => {
            await focusEditor(app, { text: 'The quick brown fox' });
            const before = await app.execute(() => document.querySelector('.editor-pane')?.dataset.encoding);
            await typeAtEnd(app, '!');
            await press(app, ['Control', 's']);
            const expected = Buffer.from(`${text}!`, 'utf8');
            await waitFor(() => readFileSync(doc).equals(expected), { what: `${fixture} to be saved` });
            const afterSave = await app.execute(() => document.querySelector('.editor-pane')?.dataset.encoding);
            return { before, afterSave };
        });
        const saved = readFileSync(doc);
        assert.notDeepEqual([...saved.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'no byte-order mark');
        assert.equal(saved.includes('\r'), false, 'no CR in the saved file');
        assert.equal(saved.toString('utf8'), `${text}!`);
        assert.deepEqual(value, { before: encoding, afterSave: encoding });
    });
}
