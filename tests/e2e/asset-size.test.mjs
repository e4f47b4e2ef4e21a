// Local images through asset addresses in the real engine: a picture loads, while a file far larger
// than any image is refused before the engine reads it, so the page shows a broken image and its
// process does not grow by the file's size.

import assert from 'node:assert/strict';
import { truncateSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { makeHome, withApp } from './harness.mjs';
import { makePng } from './support/png.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

test('an image larger than an image can be shows as broken; a picture beside it loads', async (t) => {
    const picture = home.file('pictures/small.png', '');
    writeFileSync(picture, makePng(32, 24, 3));
    // A real PNG at its start, then 6 GiB of nothing: sparse, so the disk is not filled.
    const huge = home.file('pictures/huge.png', '');
    writeFileSync(huge, makePng(32, 24, 5));
    truncateSync(huge, 6 * 1024 ** 3);
    const { value } = await withApp(t, home, {}, async (app) =>
        app.executeAsync(
            (paths, done) => {
                const load = (file) =>
                    new Promise((resolve) => {
                        const img = new Image();
                        img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
                        img.onerror = () => resolve({ loaded: false, width: img.naturalWidth });
                        img.src = `asset://localhost/${encodeURIComponent(file)}`;
                        document.body.append(img);
                    });
                Promise.all(paths.map(load)).then(done);
            },
            [picture, huge],
        ),
    );
    assert.deepEqual(value, [
        { loaded: true, width: 32 },
        { loaded: false, width: 0 },
    ]);
});
