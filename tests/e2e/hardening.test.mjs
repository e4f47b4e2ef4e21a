// The boundary tried as an attacker and as a careless caller would: what a script in the page
// can reach through frames, the call channel and the asset address, what a malformed call does to the native side,
// and whether the user can still quit when the page cannot answer.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, writeFileSync, ftruncateSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launch, makeHome, waitFor, withApp } from './harness.mjs';
import { engineHelpers, requestClose, running, waitForExit } from './support/desktop.mjs';
import { startCountingServer } from './support/servers.mjs';
import { assetUrl, showImages } from './support/assets.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const png = readFileSync(path.join(repoRoot, 'ui/public/icon-32.png'));
const ID = 'com.zuvra.markdown';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

/**
 * Sends one raw message through the page's call channel (the key added as for every call), with
 * parts the bridge would never send: `kind` picks them, `text` is their text. Resolves the reply
 * ({ok, json} or {ok, bytes}) or {failed}.
 */
function rawCall(app, name, kind, text = '') {
    return app.executeAsync(
        (name, kind, text, done) => {
            const messages = {
                text: () => ({ name, args: text }),
                deepArray: () => ({ name, args: '{"event":"e2e","payload":' + '['.repeat(200_000) + ']'.repeat(200_000) + '}' }),
            };
            window.__zuvraChannel.send(messages[kind]()).then(done, (reason) => done({ failed: String(reason) }));
        },
        name,
        kind,
        text,
    );
}

/** The resident memory of a process, in KiB. */
function residentKiB(pid) {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8')
        .split('\n')
        .find((l) => l.startsWith('VmRSS:'));
    return Number(line.split(/\s+/)[1]);
}

const appAnswers = async (app) => assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '0.1.7' });

/**
 * Starts the program, lets `body(app)` make it end, and expects it gone by itself with status 0.
 * Resolves everything the program wrote.
 */
async function expectEndsCleanly(t, body) {
    const app = await launch(home);
    try {
        await app.waitForInterface();
        await body(app);
        await waitForExit(app.pid);
    } catch (error) {
        await app.close();
        t.diagnostic(`program output:\n${app.output()}`);
        throw error;
    }
    const ending = await app.close();
    assert.deepEqual(ending, { code: 0, signal: null, killed: false }, app.output());
    return app.output();
}

test('asset addresses serve only what the file-system scope allows', async (t) => {
    const picture = home.file('pictures/ok.png', png);
    const profileData = path.join(home.env.XDG_DATA_HOME, ID, 'webkitgtk', 'e2e.png');
    const profileCache = path.join(home.env.XDG_CACHE_HOME, ID, 'webkitgtk', 'e2e.png');
    await withApp(t, home, {}, async (app) => {
        for (const file of [profileData, profileCache]) {
            mkdirSync(path.dirname(file), { recursive: true });
            writeFileSync(file, png);
        }
        // A link in HOME that leads into the profile is judged by where it leads.
        const link = home.path('pictures', 'link.png');
        execFileSync('ln', ['-sf', profileData, link]);
        const system = '/usr/share/pixmaps/debian-logo.png';
        const shown = await showImages(app, [picture, profileData, profileCache, link, system].map(assetUrl));
        assert.equal(shown[0], 32, 'an image in HOME still shows');
        assert.deepEqual(shown.slice(1), [-1, -1, -1, -1], 'the profile, a link into it and /usr are refused');
    });
});

test('no frame of an app resource loads, so nothing escapes the page policy through one', async (t) => {
    const server = await startCountingServer(t);
    const elsewhere = server.url('/leak');

    await withApp(t, home, {}, async (app) => {
        const outcomes = await app.executeAsync(
            async (targets, elsewhere, done) => {
                const scripts = [...document.querySelectorAll('script[src]')].map((s) => s.src);
                const sources = ['zuvra://localhost/icon-32.png', 'zuvra://localhost/favicon.ico', scripts[0], 'zuvra://localhost/'];
                const tryFrame = (src) =>
                    new Promise((resolve) => {
                        const frame = document.createElement('iframe');
                        frame.src = src;
                        const settle = async () => {
                            const out = { src };
                            try {
                                out.href = frame.contentWindow.location.href;
                            } catch (error) {
                                out.href = `unreadable: ${error.name}`;
                            }
                            const attempt = async (url, init) => {
                                try {
                                    const response = await frame.contentWindow.fetch(url, init);
                                    return `fetched ${response.status}: ${(await response.text()).slice(0, 40)}`;
                                } catch (error) {
                                    return `refused: ${error.name}`;
                                }
                            };
                            for (const [key, url] of Object.entries(targets)) out[key] = await attempt(url);
                            out.ranged = await attempt(targets.shadow, { headers: { Range: 'bytes=0-' } });
                            out.elsewhere = await attempt(elsewhere, { method: 'POST', body: 'secret' });
                            frame.remove();
                            resolve(out);
                        };
                        let settled = false;
                        const once = () => {
                            if (!settled) settle();
                            settled = true;
                        };
                        frame.onload = once;
                        setTimeout(once, 3000);
                        document.body.append(frame);
                    });
                const results = [];
                for (const src of sources) results.push(await tryFrame(src));
                done(results);
            },
            { shadow: assetUrl('/etc/shadow'), environ: assetUrl('/proc/self/environ') },
            elsewhere,
        );
        for (const outcome of outcomes) {
            const seen = JSON.stringify(outcome);
            assert.ok(!outcome.href.startsWith('zuvra://'), `the frame holds no app document: ${seen}`);
            for (const key of ['shadow', 'environ', 'ranged', 'elsewhere']) {
                assert.match(outcome[key], /^refused/, `${key}: ${seen}`);
            }
        }
        assert.equal(server.requests(), 0, 'no frame sent anything to another host');
        // Should a frame get through anyway, each of the app's answers brings the policy along.
        const policies = await app.executeAsync(async (done) => {
            const out = {};
            for (const file of ['/icon-32.png', '/site.webmanifest', '/favicon.ico', '/index.html']) {
                const response = await fetch('zuvra://localhost' + file);
                out[file] = response.headers.get('content-security-policy');
            }
            done(out);
        });
        for (const [file, policy] of Object.entries(policies)) {
            // The one frame source is the sign-in service's origin, never the app's own.
            assert.ok(
                (policy ?? '').endsWith(`; frame-ancestors 'none'; frame-src ${home.env.ZUVRA_SSO_ORIGIN}`),
                `${file}: ${policy}`,
            );
        }
        // The page itself is still held by its own policy.
        const direct = await app.executeAsync(
            (url, done) => fetch(url).then(() => done('fetched'), () => done('refused')),
            assetUrl('/etc/shadow'),
        );
        assert.equal(direct, 'refused');
    });
});

test('a large sparse file is streamed, not read into memory', async (t) => {
    const big = home.path('video', 'huge.png');
    mkdirSync(path.dirname(big), { recursive: true });
    const fd = openSync(big, 'w');
    ftruncateSync(fd, 8 * 1024 ** 3); // 8 GiB of holes: costs no disk
    closeSync(fd);
    await withApp(t, home, {}, async (app) => {
        await appAnswers(app);
        const before = residentKiB(app.pid);
        let peak = before;
        // The page's own policy keeps ranged fetches away from local files; an image element
        // still asks for the whole file, which is served the same way.
        const loading = app.executeAsync(
            (url, done) => {
                const img = new Image();
                const settle = (how) => done(how);
                img.onload = () => settle('loaded');
                img.onerror = () => settle('error');
                img.src = url;
                document.body.append(img);
                setTimeout(() => {
                    // Enough of the file has gone through by now; the rest is not wanted.
                    window.stop();
                    img.remove();
                    settle('still loading');
                }, 4000);
            },
            assetUrl(big),
        );
        const sampler = setInterval(() => (peak = Math.max(peak, residentKiB(app.pid))), 50);
        const how = await loading;
        clearInterval(sampler);
        t.diagnostic(`image: ${how}; program memory ${before} KiB before, ${peak} KiB at most`);
        assert.ok(peak - before < 40 * 1024, `the program grew by ${peak - before} KiB`);
        await appAnswers(app);
    });
});

test('arguments nested two hundred thousand levels deep are refused and the program lives', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const answer = await rawCall(app, 'event|emit', 'deepArray');
        assert.deepEqual(answer, {
            ok: false,
            json: JSON.stringify('invalid args `payload` for command `event|emit`: nested deeper than 256 levels'),
        });
        await appAnswers(app);
    });
});

test('no Blob, File or form sent from the page crashes the program; each call answers an error text', async (t) => {
    const refusedName = { ok: false, json: JSON.stringify('命令名无效') };
    await withApp(t, home, {}, async (app) => {
        const outcomes = await app.executeAsync(async (done) => {
            const blobs = {
                untyped: () => new Blob(['{}']),
                text: () => new Blob(['{}'], { type: 'text/plain' }),
                textUtf8: () => new Blob(['{}'], { type: 'text/plain;charset=UTF-8' }),
                file: () => new File(['{}'], 'x.bin'),
            };
            const form = () => {
                const form = new FormData();
                form.append('file', new File(['{}'], 'x.bin'));
                return form;
            };
            const settle = (promise) =>
                Promise.resolve()
                    .then(() => promise())
                    .then(
                        (value) => ({ value }),
                        (reason) => ({ rejected: String(reason) }),
                    );
            const out = {};
            for (const [kind, make] of Object.entries(blobs)) {
                // The request path that used to read such bodies, and would crash the engine, is gone.
                out[`fetch ${kind}`] = await settle(() =>
                    fetch('ipc://localhost/app_version', { method: 'POST', body: make() }).then((r) => r.status),
                );
                out[`message ${kind}`] = await settle(() => window.__zuvraChannel.send(make()));
                out[`args ${kind}`] = await settle(() => window.__zuvraChannel.send({ name: 'app_version', args: make() }));
                out[`bytes ${kind}`] = await settle(() =>
                    window.__zuvraChannel.send({ name: 'fs|write_file', args: '{"path":"/tmp/never"}', bytes: make() }),
                );
                out[`unkeyed ${kind}`] = await settle(() =>
                    window.webkit.messageHandlers.zuvra.postMessage({ name: 'app_version', args: make() }),
                );
                out[`invoke ${kind}`] = await settle(() => window.__zuvra.invoke('fs|write_file', { path: '/tmp/never' }, make()));
            }
            out['fetch form'] = await settle(() =>
                fetch('ipc://localhost/app_version', { method: 'POST', body: form() }).then((r) => r.status),
            );
            out['invoke form'] = await settle(() => window.__zuvra.invoke('fs|write_file', { path: '/tmp/never' }, form()));
            // The engine cannot convert form data into a message at all: it never delivers one,
            // and the sender's promise stays pending. Sent anyway, it must not harm the program.
            window.__zuvraChannel.send(form());
            window.__zuvraChannel.send({ name: 'app_version', args: form() });
            window.webkit.messageHandlers.zuvra.postMessage(form());
            done(out);
        });
        for (const kind of ['untyped', 'text', 'textUtf8', 'file']) {
            const seen = (key) => `${key}: ${JSON.stringify(outcomes[key])}`;
            assert.match(outcomes[`fetch ${kind}`].rejected ?? '', /TypeError/, seen(`fetch ${kind}`));
            assert.deepEqual(outcomes[`message ${kind}`], { value: refusedName }, seen(`message ${kind}`));
            assert.deepEqual(
                outcomes[`args ${kind}`],
                { value: { ok: false, json: JSON.stringify('命令参数不是有效的 JSON') } },
                seen(`args ${kind}`),
            );
            assert.deepEqual(
                outcomes[`bytes ${kind}`],
                { value: { ok: false, json: JSON.stringify('命令的字节部分不是有效的 Base64') } },
                seen(`bytes ${kind}`),
            );
            assert.deepEqual(
                outcomes[`unkeyed ${kind}`],
                { value: { ok: false, json: JSON.stringify('Command app_version not allowed by ACL') } },
                seen(`unkeyed ${kind}`),
            );
            assert.equal(typeof outcomes[`invoke ${kind}`].rejected, 'string', seen(`invoke ${kind}`));
        }
        assert.match(outcomes['fetch form'].rejected ?? '', /TypeError/);
        assert.equal(typeof outcomes['invoke form'].rejected, 'string');
        assert.equal(existsSync('/tmp/never'), false);
        await appAnswers(app);
        // What the bridge sends still works, a large byte part included (the window keeps answering).
        const large = home.path('bodies', 'large.bin');
        mkdirSync(path.dirname(large), { recursive: true });
        const written = await app.executeAsync((file, done) => {
            const bytes = new Uint8Array(24 * 1024 * 1024);
            for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i / 4096) & 0xff;
            const meanwhile = window.__zuvra.invoke('app_version');
            window.__zuvra.invoke('fs|write_file', { path: file }, bytes).then(
                async () => done({ ok: true, meanwhile: await meanwhile }),
                (reason) => done({ ok: false, reason: String(reason) }),
            );
        }, large);
        assert.deepEqual(written, { ok: true, meanwhile: '0.1.7' });
        const onDisk = readFileSync(large);
        assert.equal(onDisk.length, 24 * 1024 * 1024);
        assert.equal(onDisk[4096 * 300], 300 & 0xff);
        const readBack = await app.executeAsync((file, done) => {
            window.__zuvra.invoke('fs|read_file', { path: file }).then(
                (bytes) => done({ type: Object.prototype.toString.call(bytes), length: bytes.length, at: bytes[4096 * 300] }),
                (reason) => done({ failed: String(reason) }),
            );
        }, large);
        assert.deepEqual(readBack, { type: '[object Uint8Array]', length: 24 * 1024 * 1024, at: 300 & 0xff });
    });
});

test('a frame of another origin sees the call channel but every call from it is refused', async (t) => {
    const framed = await makeHome();
    t.after(() => framed.dispose());
    const server = createServer((request, response) => {
        response.setHeader('Content-Type', 'text/html');
        response.end(`<!doctype html><script>
            const report = (what) => parent.postMessage(JSON.stringify(what), '*');
            const handler = window.webkit?.messageHandlers?.zuvra;
            if (!handler) report({ handler: false });
            else Promise.all([
                handler.postMessage({ name: 'app_version', args: '{}' }),
                handler.postMessage({ name: 'fs|read_dir', args: JSON.stringify({ path: '/' }), key: 'a guess' }),
            ]).then((replies) => report({ channel: typeof window.__zuvraChannel, replies }), (e) => report({ failed: String(e) }));
        </script>`);
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    t.after(() => server.close());
    // The one origin the page may frame is the sign-in service's.
    framed.env.ZUVRA_SSO_ORIGIN = `http://127.0.0.1:${server.address().port}`;
    await withApp(t, framed, {}, async (app) => {
        const report = await app.executeAsync((src, done) => {
            window.addEventListener('message', (event) => done(JSON.parse(event.data)));
            const frame = document.createElement('iframe');
            frame.src = src;
            document.body.append(frame);
            setTimeout(() => done({ timedOut: true }), 10_000);
        }, `${framed.env.ZUVRA_SSO_ORIGIN}/frame.html`);
        assert.deepEqual(report, {
            channel: 'undefined',
            replies: [
                { ok: false, json: JSON.stringify('Command app_version not allowed by ACL') },
                { ok: false, json: JSON.stringify('Command fs|read_dir not allowed by ACL') },
            ],
        });
        await appAnswers(app);
    });
});

test('reads of a named pipe answer at once, and quitting afterwards still ends the program', async (t) => {
    const fifo = home.path('pipes', 'notes.md');
    mkdirSync(path.dirname(fifo), { recursive: true });
    execFileSync('mkfifo', [fifo]);
    await expectEndsCleanly(t, async (app) => {
        const answers = await app.executeAsync(
            (fifo, target, done) => {
                const calls = [];
                for (let i = 0; i < 8; i++) calls.push(window.__zuvra.invoke('fs|read_file', { path: fifo }));
                for (let i = 0; i < 8; i++) calls.push(window.__zuvra.invoke('fs|copy_file', { fromPath: fifo, toPath: target + i }));
                Promise.allSettled(calls).then((settled) => done(settled.map((s) => s.reason ?? 'answered')));
            },
            fifo,
            home.path('pipes', 'copy'),
        );
        assert.deepEqual(answers.slice(0, 8), Array(8).fill(`failed to read ${fifo}: not a regular file`));
        assert.deepEqual(answers.slice(8), Array(8).fill(`failed to copy ${fifo}: not a regular file`));
        assert.deepEqual(readdirSync(path.dirname(fifo)), ['notes.md'], 'no copy was made');
        // The workers are free: a later file call is answered.
        assert.deepEqual(await app.invoke('fs|exists', { path: fifo }), { ok: true, value: true });
        // Asked after this script has answered: the program may be gone before an answer could cross.
        await app.execute(() => {
            setTimeout(() => window.__zuvra.invoke('finish_quit', {}).catch(() => {}), 0);
            return true;
        });
    });
});

test('after its web process is killed the interface comes back', async (t) => {
    const output = await expectEndsCleanly(t, async (app) => {
        const web = engineHelpers(app.pid).find((helper) => helper.comm.startsWith('WebKitWebProces'));
        assert.ok(web, `a web process: ${JSON.stringify(engineHelpers(app.pid))}`);
        const window = visibleWindows(app.pid)[0];
        // The interface retitles the window once it has started (in its own language); take the
        // title after that, when it has stayed the same for a second.
        let title = xdotool(app.pid, 'getwindowname', window);
        let steady = 0;
        await waitFor(
            () => {
                const now = xdotool(app.pid, 'getwindowname', window);
                steady = now === title ? steady + 1 : 0;
                title = now;
                return steady >= 10;
            },
            { what: 'the window title to settle' },
        );
        assert.equal((await app.invoke('window|set_title', { title: 'e2e-before-the-crash' })).ok, true);
        process.kill(web.pid, 'SIGKILL');
        // The driver's session ends with the page's process; what follows is seen from outside.
        await waitFor(() => !running(web.pid), { what: 'the web process to end' });
        await waitFor(() => engineHelpers(app.pid).some((h) => h.comm.startsWith('WebKitWebProces') && h.pid !== web.pid), {
            what: 'a new web process',
        });
        // The interface sets the window title when it starts: it has come back.
        await waitFor(() => xdotool(app.pid, 'getwindowname', window) === title, {
            ms: 30_000,
            what: 'the interface to retitle the window',
        });
        // And it answers: a close without a tray asks it to quit, and with nothing unsaved it does.
        requestClose(app.pid);
    });
    assert.match(output, /\[app\] 界面进程已结束（崩溃），重新载入界面/);
});

test('the main frame does not go to about:blank', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await app.execute(() => {
            location.href = 'about:blank';
        });
        await new Promise((r) => setTimeout(r, 800));
        assert.equal(await app.execute(() => location.href), 'zuvra://localhost/index.html');
        await appAnswers(app);
    });
});

/** The program's visible top-level windows on its display, by X id. */
function visibleWindows(pid) {
    try {
        return xdotool(pid, 'search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean);
    } catch {
        return [];
    }
}

function xdotool(pid, ...args) {
    const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
    const display = environ.find((line) => line.startsWith('DISPLAY=')).slice('DISPLAY='.length);
    return execFileSync('xdotool', args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
}

test('a page stuck in a loop still lets the user quit', async (t) => {
    const output = await expectEndsCleanly(t, async (app) => {
        const before = new Set(visibleWindows(app.pid));
        // Hang the page's only thread after the driver has its answer.
        await app.execute(() => {
            setTimeout(() => {
                for (;;);
            }, 50);
            return true;
        });
        await new Promise((r) => setTimeout(r, 300));
        // Without a tray the close asks the page to quit; the page cannot answer.
        requestClose(app.pid);
        const question = await waitFor(() => visibleWindows(app.pid).find((id) => !before.has(id)), {
            ms: 20_000,
            what: 'the question whether to quit anyway',
        });
        assert.match(xdotool(app.pid, 'getwindowname', question), /Zuvra Markdown/);
        xdotool(app.pid, 'windowfocus', '--sync', question);
        xdotool(app.pid, 'key', 'Return');
    });
    assert.match(output, /\[app\] 界面没有回应退出请求，询问是否仍然退出/);
});

test('no sub-frame of the app origin exists to call from', async (t) => {
    home.file('frames/a.md', 'x');
    await withApp(t, home, {}, async (app) => {
        const outcome = await app.executeAsync((done) => {
            const violations = [];
            const frame = document.createElement('iframe');
            frame.src = 'zuvra://localhost/site.webmanifest';
            let settled = false;
            const settle = () => {
                if (settled) return;
                settled = true;
                done({ href: frame.contentWindow.location.href, violations });
            };
            // The violation report is queued after the frame's load event, so wait for the report
            // itself rather than for the load.
            document.addEventListener('securitypolicyviolation', (event) => {
                violations.push(`${event.effectiveDirective} ${event.blockedURI}`);
                settle();
            });
            setTimeout(settle, 5000);
            document.body.append(frame);
        });
        // The frame that reached fs|read_dir before held a document of its own; now none loads.
        // What stays is the empty stand-in the engine puts in its place, which belongs to the
        // page (same document, same policy) and is the page's own script, not another caller.
        assert.equal(outcome.href, 'about:blank', JSON.stringify(outcome));
        assert.deepEqual(outcome.violations, ['frame-src zuvra://localhost/site.webmanifest']);
    });
});

test('the engine cache folder is out of reach like its data folder', async (t) => {
    const cache = path.join(home.env.XDG_CACHE_HOME, ID, 'webkitgtk');
    await withApp(t, home, {}, async (app) => {
        const target = path.join(cache, 'hsts-storage.sqlite');
        for (const [name, args] of [
            ['fs|read_dir', { path: cache }],
            ['fs|write_text_file', { path: target, contents: 'x' }],
            ['fs|remove', { path: cache, recursive: true }],
            ['fs|rename', { oldPath: cache, newPath: home.path('moved') }],
        ]) {
            const refused = Object.values(args).find((value) => value.startsWith(cache));
            assert.deepEqual(await app.invoke(name, args), { ok: false, rejected: `forbidden path: ${refused}` }, name);
        }
    });
});

test('a name that is not UTF-8 and its look-alike stay apart', async (t) => {
    const folder = home.path('names');
    mkdirSync(folder, { recursive: true });
    const bad = Buffer.concat([Buffer.from(folder + '/bad'), Buffer.from([0xff]), Buffer.from('.md')]);
    writeFileSync(bad, 'bytes of the bad name');
    const lookAlike = path.join(folder, 'bad\uFFFD.md');
    writeFileSync(lookAlike, 'bytes of the real name');
    const { output } = await withApp(t, home, {}, async (app) => {
        const listing = await app.invoke('fs|read_dir', { path: folder });
        assert.deepEqual(listing, {
            ok: true,
            value: [{ name: 'bad\uFFFD.md', isDirectory: false, isFile: true, isSymlink: false }],
        });
        assert.deepEqual(await app.invoke('fs|read_text_file', { path: lookAlike }), {
            ok: true,
            value: 'bytes of the real name',
        });
        assert.equal((await app.invoke('fs|write_text_file', { path: lookAlike, contents: 'saved' })).ok, true);
        assert.equal((await app.invoke('fs|remove', { path: lookAlike })).ok, true);
    });
    assert.equal(readFileSync(bad, 'utf8'), 'bytes of the bad name', 'the other file is untouched');
    assert.match(output, /\[fs\] 列出文件夹时略过名称不是有效 UTF-8 的条目：.*bad\\xff\.md/);
});

test('a write without its byte part is refused and the file keeps its bytes', async (t) => {
    const doc = home.file('bare/keep.md', 'precious');
    await withApp(t, home, {}, async (app) => {
        const answer = await rawCall(app, 'fs|write_file', 'text', JSON.stringify({ path: doc }));
        assert.equal(answer.ok, false);
        assert.equal(
            JSON.parse(answer.json),
            'invalid args `data` for command `fs|write_file`: command fs|write_file missing required byte part after the arguments',
        );
    });
    assert.equal(readFileSync(doc, 'utf8'), 'precious');
});
