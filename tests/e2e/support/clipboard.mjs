// The X clipboard as another program fills it: xclip owns the selection and serves it until released.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { waitFor } from '../harness.mjs';

/** Owners of the clipboard for the suites of one file; `releaseAll` after each test ends them. */
export function clipboardOwners(home) {
    const owners = [];
    return {
        /** Makes xclip own the clipboard with `content` (text or bytes) as `type` until released. */
        async offer(type, content) {
            const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i'], {
                env: home().env,
                stdio: ['pipe', 'ignore', 'ignore'],
            });
            owners.push(owner);
            owner.stdin.end(content);
            await waitFor(
                () =>
                    new Promise((resolve) => {
                        const reader = spawn('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { env: home().env });
                        let out = '';
                        reader.stdout.on('data', (chunk) => (out += chunk));
                        reader.on('exit', () => resolve(out.includes(type)));
                    }),
                { what: `xclip to own the clipboard with ${type}` },
            );
        },
        async releaseAll() {
            for (const owner of owners.splice(0)) {
                if (owner.exitCode === null && owner.signalCode === null) {
                    owner.kill('SIGTERM');
                    await once(owner, 'exit');
                }
            }
        },
    };
}
