// The file named on the command line is what the interface opens first: the program resolves it
// against its own working folder and passes it on only when it is an existing file.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, withApp } from './harness.mjs';

let home;
before(async () => {
    home = await makeHome();
    home.file('notes/plan.md', '# Plan\n');
    home.file('notes/周报 初稿.md', '# 周报\n');
    mkdirSync(home.path('notes/archive.md'), { recursive: true });
});
after(() => home?.dispose());

const cases = [
    { what: 'an absolute path', args: () => [home.path('notes/plan.md')], expect: () => home.path('notes/plan.md') },
    {
        what: 'a name relative to the working folder',
        args: () => ['plan.md'],
        cwd: () => home.path('notes'),
        expect: () => home.path('notes/plan.md'),
    },
    {
        what: 'a relative name with CJK characters and a space',
        args: () => ['周报 初稿.md'],
        cwd: () => home.path('notes'),
        expect: () => home.path('notes/周报 初稿.md'),
    },
    { what: 'a file that does not exist', args: () => [home.path('notes/missing.md')], expect: () => null },
    { what: 'a folder', args: () => [home.path('notes/archive.md')], expect: () => null },
    { what: 'no argument', args: () => [], expect: () => null },
];

for (const { what, args, cwd, expect } of cases) {
    test(`startup_file for ${what}`, async (t) => {
        await withApp(t, home, { args: args(), cwd: cwd?.() }, async (app) => {
            assert.deepEqual(await app.invoke('startup_file'), { ok: true, value: expect() });
        });
    });
}
