// Reading back what the editor holds: the document file, which autosave writes, is what the user keeps.

import { readFileSync } from 'node:fs';
import { waitFor } from '../harness.mjs';

/** The file's text once autosave has written something that `done` accepts. */
export function savedText(path, done, what) {
    return waitFor(
        () => {
            const text = readFileSync(path, 'utf8');
            return done(text) ? text : undefined;
        },
        { ms: 20_000, what },
    );
}
