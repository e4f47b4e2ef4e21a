// The shell's command families as the page reaches them: documents written and read in the home,
// the system's folders and the web view's profile refused, the window operations the page is not
// granted refused, the title reaching the real window, the clipboard, the native dialogs answered
// from the keyboard, and the opener against a stand-in browser and file manager. The stand-ins that
// must be other programs (a clipboard owner, a file manager on the session bus) are compiled here.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { windowNamed, xdotoolIn } from './support/desktop.mjs';

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

test('a document written by the page is on disk, and comes back as text and as bytes', async (t) => {
    const folder = home.path('文档', 'notes.assets');
    const doc = home.path('文档', '笔记.md');
    const image = path.join(folder, 'a.png');
    const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0xff];
    const { value } = await withApp(t, home, {}, async (app) => {
        const results = {
            mkdir: await app.invoke('fs|mkdir', { path: folder, recursive: true }),
            write: await app.invoke('fs|write_text_file', { path: doc, contents: '# 标题\n\n正文\n' }),
            read: await app.invoke('fs|read_text_file', { path: doc }),
            exists: await app.invoke('fs|exists', { path: doc }),
        };
        results.bytes = await app.executeAsync(
            (target, bytes, done) => {
                const zuvra = window.__zuvra;
                zuvra
                    .invoke('fs|write_file', { path: target }, new Uint8Array(bytes))
                    .then(() => zuvra.invoke('fs|read_file', { path: target }))
                    .then(
                        (answer) => done({ isBytes: answer instanceof Uint8Array, bytes: [...answer] }),
                        (reason) => done({ rejected: String(reason) }),
                    );
            },
            image,
            png,
        );
        results.listing = await app.invoke('fs|read_dir', { path: home.path('文档') });
        return results;
    });
    assert.deepEqual(value.mkdir, { ok: true, value: null });
    assert.deepEqual(value.write, { ok: true, value: null });
    assert.equal(readFileSync(doc, 'utf8'), '# 标题\n\n正文\n');
    assert.deepEqual(value.read, { ok: true, value: '# 标题\n\n正文\n' });
    assert.deepEqual(value.exists, { ok: true, value: true });
    assert.deepEqual(value.bytes, { isBytes: true, bytes: png });
    assert.deepEqual([...readFileSync(image)], png);
    assert.deepEqual(value.listing, {
        ok: true,
        value: [
            { name: 'notes.assets', isDirectory: true, isFile: false, isSymlink: false },
            { name: '笔记.md', isDirectory: false, isFile: true, isSymlink: false },
        ],
    });
});

test('large files read at once all come back whole, byte for byte', async (t) => {
    // Larger than one reply carries, so each crosses in slices, and the reads' slices interleave.
    const files = Array.from({ length: 6 }, (_, n) => {
        const bytes = Buffer.alloc(2_500_000 + n * 7);
        for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + n * 7 + (i >> 12)) & 0xff;
        const file = home.path('large', `part-${n}.bin`);
        mkdirSync(path.dirname(file), { recursive: true });
        writeFileSync(file, bytes);
        return { file, bytes };
    });
    const { value } = await withApp(t, home, {}, async (app) =>
        app.executeAsync(
            (paths, done) => {
                // FNV-1a over every byte.
                const digest = (bytes) => bytes.reduce((h, b) => Math.imul(h ^ b, 16777619) >>> 0, 2166136261);
                Promise.all(paths.map((p) => window.__zuvra.invoke('fs|read_file', { path: p })))
                    .then((answers) => answers.map((a) => ({ isBytes: a instanceof Uint8Array, length: a.length, digest: digest(a) })))
                    .then(done, (reason) => done({ rejected: String(reason) }));
            },
            files.map((f) => f.file),
        ),
    );
    const digest = (bytes) => bytes.reduce((h, b) => Math.imul(h ^ b, 16777619) >>> 0, 2166136261);
    assert.deepEqual(
        value,
        files.map(({ bytes }) => ({ isBytes: true, length: bytes.length, digest: digest(bytes) })),
    );
});

test('the system folders and the web view profile are refused with the path', async (t) => {
    const profile = path.join(home.env.XDG_DATA_HOME, 'com.zuvra.markdown', 'webkitgtk');
    const outside = home.path('outside');
    mkdirSync(outside, { recursive: true });
    const keep = path.join(outside, 'keep.md');
    writeFileSync(keep, 'kept');
    const cases = [
        ['fs|write_text_file', { path: '/usr/zuvra-e2e.md', contents: 'x' }, '/usr/zuvra-e2e.md'],
        ['fs|write_text_file', { path: '/etc/zuvra-e2e.conf', contents: 'x' }, '/etc/zuvra-e2e.conf'],
        ['fs|read_dir', { path: profile }, profile],
        ['fs|read_text_file', { path: `${outside}/../xdg/data/com.zuvra.markdown/webkitgtk/x` }, `${outside}/../xdg/data/com.zuvra.markdown/webkitgtk/x`],
        ['fs|write_text_file', { path: 'relative.md', contents: 'x' }, 'relative.md'],
        ['fs|remove', { path: home.home, recursive: true }, home.home],
    ];
    const { value } = await withApp(t, home, {}, async (app) => {
        const answers = [];
        for (const [name, args] of cases) answers.push(await app.invoke(name, args));
        return answers;
    });
    cases.forEach(([name, , refused], i) => {
        assert.deepEqual(value[i], { ok: false, rejected: `forbidden path: ${refused}` }, name);
    });
    assert.ok(!existsSync('/usr/zuvra-e2e.md'));
    assert.ok(!existsSync('/etc/zuvra-e2e.conf'));
    assert.equal(readFileSync(keep, 'utf8'), 'kept');
    assert.ok(existsSync(profile), 'the profile is still there');
});

test('operations the page is not granted, and addresses off the list, are refused', async (t) => {
    const { value } = await withApp(t, home, {}, async (app) => ({
        show: await app.invoke('window|show'),
        hide: await app.invoke('window|hide'),
        unknown: await app.invoke('window|explode'),
        file: await app.invoke('opener|open_url', { url: 'file:///etc/passwd' }),
        visible: await app.execute(() => document.visibilityState),
    }));
    assert.deepEqual(value.show, { ok: false, rejected: 'Command window|show not allowed by ACL' });
    assert.deepEqual(value.hide, { ok: false, rejected: 'Command window|hide not allowed by ACL' });
    assert.deepEqual(value.unknown, { ok: false, rejected: 'Command window|explode not found' });
    assert.deepEqual(value.file, { ok: false, rejected: 'Not allowed to open url file:///etc/passwd' });
    assert.equal(value.visible, 'visible');
});

test('the page sets the title of the real window', async (t) => {
    // An ASCII title, so the X tools find it whatever their locale.
    const title = `zuvra-e2e-${process.pid}-${Date.now()}`;
    await withApp(t, home, {}, async (app) => {
        // The interface titles the window itself once it has started, which may land after this title:
        // then it is set again.
        await waitFor(
            async () => {
                assert.deepEqual(await app.invoke('window|set_title', { title }), { ok: true, value: null });
                return (await app.invoke('window|title')).value === title;
            },
            { what: `the title ${title} read back` },
        );
        assert.deepEqual(await app.invoke('window|title'), { ok: true, value: title });
        // The X server's view of it: the window that carries the name belongs to the program.
        const windows = await waitFor(
            () => {
                const found = execFileSync('xdotool', ['search', '--name', `^${title}$`], { encoding: 'utf8', env: home.env }).trim();
                return found || undefined;
            },
            { what: `an X window named ${title}` },
        );
        const owner = execFileSync('xdotool', ['getwindowpid', windows.split('\n')[0]], { encoding: 'utf8', env: home.env }).trim();
        assert.equal(Number(owner), app.pid);
        assert.deepEqual(await app.invoke('window|is_fullscreen'), { ok: true, value: false });
    });
});

test('events the page emits come back to its listeners', async (t) => {
    const { value } = await withApp(t, home, {}, (app) =>
        app.executeAsync((done) => {
            window.__zuvra.emit = ((original) => (name, payload) => {
                if (name === 'zuvra:e2e') done({ name, payload });
                original(name, payload);
            })(window.__zuvra.emit);
            window.__zuvra.invoke('event|emit', { event: 'zuvra:e2e', payload: { n: 1, text: '一' } }).catch((reason) => done({ rejected: String(reason) }));
        }),
    );
    assert.deepEqual(value, { name: 'zuvra:e2e', payload: { n: 1, text: '一' } });
});

// Another program owns the clipboard, as when the user copies in a browser and pastes here: reading
// it from the page needs the permission the program grants its own page.
const CLIPBOARD_OWNER = `
#include <gtk/gtk.h>
#include <stdio.h>
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), argv[1], -1);
    puts("ready");
    fflush(stdout);
    gtk_main();
    return 0;
}
`;

/** Compiles a small stand-in program written in C against `library` (a pkg-config name). */
function buildHelper(name, code, library) {
    const source = path.join(home.root, `${name}.c`);
    const binary = path.join(home.root, name);
    writeFileSync(source, code);
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', library], { encoding: 'utf8' }).trim().split(/\s+/);
    execFileSync('cc', ['-o', binary, source, ...flags]);
    return binary;
}

/** Starts a helper and waits until it prints "ready"; it is ended with the test. */
async function startHelper(t, binary, args) {
    const child = spawn(binary, args, { env: home.env, stdio: ['ignore', 'pipe', 'inherit'] });
    let printed = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => (printed += chunk));
    t.after(async () => {
        if (child.exitCode === null && child.signalCode === null) {
            child.kill();
            await once(child, 'exit');
        }
    });
    await waitFor(() => printed.includes('ready\n'), { what: `${path.basename(binary)} to start` });
    return { output: () => printed };
}

test('the page reads what another program put on the clipboard', async (t) => {
    await startHelper(t, buildHelper('clipboard-owner', CLIPBOARD_OWNER, 'gtk+-3.0'), ['来自别处 from elsewhere']);
    const { value } = await withApp(t, home, {}, async (app) => {
        // The clipboard is read from a real click: the engine lets only a user's gesture reach it.
        await app.execute(() => {
            const button = document.createElement('button');
            button.id = 'e2e-paste';
            button.textContent = 'paste';
            button.style.cssText = 'position:fixed;left:8px;top:8px;width:120px;height:40px;z-index:99999';
            button.addEventListener('click', () => {
                navigator.clipboard.readText().then(
                    (text) => (window.__e2ePaste = { text }),
                    (error) => (window.__e2ePaste = { refused: String(error) }),
                );
            });
            document.body.append(button);
        });
        await (await app.browser.$('#e2e-paste')).click();
        return waitFor(() => app.execute(() => window.__e2ePaste), { what: 'the clipboard text' });
    });
    assert.deepEqual(value, { text: '来自别处 from elsewhere' });
});

// --- dialogs, answered with the keyboard through the X server ------------------------------------

const xdotool = (...args) => xdotoolIn(home, ...args);

/** The ids of the program's visible windows. */
function visibleWindows(pid) {
    try {
        return xdotool('search', '--onlyvisible', '--pid', String(pid)).split('\n');
    } catch {
        return []; // xdotool answers "nothing found" with a failure
    }
}


/** Focuses the window and types the key into it, as a user would. */
function press(id, key) {
    xdotool('windowfocus', '--sync', id);
    xdotool('key', key);
}

/** Starts a call whose answer arrives when the dialog closes; `answer()` waits for it. */
async function pending(app, name, args) {
    const slot = `__e2e${Math.random().toString(36).slice(2)}`;
    await app.execute(
        (name, args, slot) => {
            window.__zuvra.invoke(name, args).then(
                (value) => (window[slot] = { ok: true, value }),
                (rejected) => (window[slot] = { ok: false, rejected: String(rejected) }),
            );
        },
        name,
        args,
        slot,
    );
    return {
        peek: () => app.execute((slot) => window[slot] ?? null, slot),
        answer: () => waitFor(() => app.execute((slot) => window[slot] ?? false, slot), { what: `the answer of ${name}` }),
    };
}

test('message boxes answer when they close, without holding up other calls', async (t) => {
    await withApp(t, home, {}, async (app) => {
        const box = await pending(app, 'dialog|message', { title: 'e2e-message', message: '已保存', kind: 'info' });
        const id = await windowNamed(home, 'e2e-message');
        assert.deepEqual(await app.invoke('app|version'), { ok: true, value: '0.1.7' }, 'calls go on while it is open');
        assert.equal(await box.peek(), null);
        press(id, 'Return');
        assert.deepEqual(await box.answer(), { ok: true, value: true });

        const question = await pending(app, 'dialog|message', {
            title: 'e2e-question',
            message: '删除这个文件？',
            kind: 'warning',
            buttons: 'okCancel',
        });
        press(await windowNamed(home, 'e2e-question'), 'Escape');
        assert.deepEqual(await question.answer(), { ok: true, value: false });
    });
});

test('the pickers answer the chosen path, null when cancelled, and ask before replacing a file', async (t) => {
    const existing = home.file('pick/exists.md', 'old');
    const fresh = home.path('pick', 'new.md');
    await withApp(t, home, {}, async (app) => {
        const opening = await pending(app, 'dialog|open', { title: 'e2e-open', filters: [{ name: 'Markdown', extensions: ['md'] }] });
        press(await windowNamed(home, 'e2e-open'), 'Escape');
        assert.deepEqual(await opening.answer(), { ok: true, value: null });

        const saving = await pending(app, 'dialog|save', { title: 'e2e-save-new', defaultPath: fresh });
        press(await windowNamed(home, 'e2e-save-new'), 'Return');
        assert.deepEqual(await saving.answer(), { ok: true, value: fresh });

        const replacing = await pending(app, 'dialog|save', { title: 'e2e-save-over', defaultPath: existing });
        const picker = await windowNamed(home, 'e2e-save-over');
        const before = new Set(visibleWindows(app.pid));
        press(picker, 'Return');
        // The picker asks first: a further window comes up, and the call has no answer yet.
        const confirmation = await waitFor(() => visibleWindows(app.pid).find((id) => !before.has(id)), {
            what: 'the question whether to replace the file',
        });
        assert.equal(await replacing.peek(), null);
        press(confirmation, 'Escape');
        press(picker, 'Escape');
        assert.deepEqual(await replacing.answer(), { ok: true, value: null });
        assert.equal(readFileSync(existing, 'utf8'), 'old');
    });
});

test('the program ends when it is closed while a picker is open', async (t) => {
    const { ending } = await withApp(t, home, {}, async (app) => {
        await pending(app, 'dialog|save', { title: 'e2e-left-open' });
        await windowNamed(home, 'e2e-left-open');
    });
    assert.deepEqual(ending, { code: 0, signal: null, killed: false });
});

// --- the opener, against a stand-in browser and file manager --------------------------------------

/**
 * Makes a recorder the desktop's program for web and mail addresses and for folders, and answers
 * the file it writes each address it is started with to.
 */
function installRecorder() {
    const log = path.join(home.root, 'opened.txt');
    const script = path.join(home.root, 'record.sh');
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
    const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
    mkdirSync(apps, { recursive: true });
    const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'inode/directory'];
    writeFileSync(
        path.join(apps, 'zuvra-e2e-recorder.desktop'),
        ['[Desktop Entry]', 'Type=Application', 'Name=recorder', `Exec=${script} %u`, `MimeType=${types.join(';')};`, 'NoDisplay=true', ''].join('\n'),
    );
    writeFileSync(
        path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
        ['[Default Applications]', ...types.map((type) => `${type}=zuvra-e2e-recorder.desktop`), ''].join('\n'),
    );
    return () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
}

test('addresses open with the system, and a Ctrl or _blank link click hands the link over', async (t) => {
    const opened = installRecorder();
    await withApp(t, home, {}, async (app) => {
        assert.deepEqual(await app.invoke('opener|open_url', { url: 'https://example.com/a?b=1' }), { ok: true, value: null });
        assert.deepEqual(await app.invoke('opener|open_url', { url: 'mailto:someone@example.com' }), { ok: true, value: null });
        await waitFor(() => opened().length === 2, { what: 'the recorder to be started twice' });

        await app.execute(() => {
            const links = document.createElement('p');
            links.style.cssText = 'position:fixed;left:8px;top:8px;z-index:99999;background:#fff';
            links.innerHTML =
                '<a id="e2e-plain" href="https://example.com/plain">plain</a> ' +
                '<a id="e2e-blank" href="https://example.com/blank" target="_blank">blank</a> ' +
                '<a id="e2e-ctrl" href="http://example.com/ctrl">ctrl</a>';
            document.body.append(links);
        });
        const where = () => app.execute(() => location.href);
        const page = await where();
        await (await app.browser.$('#e2e-plain')).click();
        await (await app.browser.$('#e2e-blank')).click();
        const ctrl = await app.browser.$('#e2e-ctrl');
        await app.browser.action('key').down('\uE009').perform(true);  // Control
        await ctrl.click();
        await app.browser.action('key').up('\uE009').perform();
        await waitFor(() => opened().length === 4, { what: 'the links to reach the recorder' });
        assert.equal(await where(), page, 'the window stays on the interface');
    });
    assert.deepEqual(opened(), [
        'https://example.com/a?b=1',
        'mailto:someone@example.com',
        'https://example.com/blank',
        'http://example.com/ctrl',
    ]);
});

// The desktop's file manager as far as the program sees it: it owns the name on the session bus
// and prints each item it is asked to show.
const FILE_MANAGER = `
#include <gio/gio.h>
#include <stdio.h>
static const char* xml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";
static void call(GDBusConnection* c, const char* sender, const char* path, const char* iface, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    GVariantIter* items;
    const char* uri;
    const char* startup;
    g_variant_get(params, "(as&s)", &items, &startup);
    while (g_variant_iter_next(items, "&s", &uri)) printf("%s %s\\n", method, uri);
    fflush(stdout);
    g_variant_iter_free(items);
    g_dbus_method_invocation_return_value(invocation, NULL);
}
static const GDBusInterfaceVTable vtable = {call, NULL, NULL};
static void acquired(GDBusConnection* c, const char* name, gpointer data) {
    puts("ready");
    fflush(stdout);
}
static void bus(GDBusConnection* c, const char* name, gpointer data) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, NULL);
    g_dbus_connection_register_object(c, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, NULL, NULL, NULL);
}
int main(void) {
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, bus, acquired, NULL,
                   NULL, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
`;

test('revealing an item asks the file manager, or opens the folder when there is none', async (t) => {
    const opened = installRecorder();
    const doc = home.file('reveal/文档 1.md', 'x');
    const uri = (p) => `file://${p.split('/').map(encodeURIComponent).join('/')}`;
    const before = opened().length;
    await withApp(t, home, {}, async (app) => {
        assert.deepEqual(await app.invoke('opener|reveal_item_in_dir', { path: doc }), { ok: true, value: null });
        await waitFor(() => opened().length === before + 1, { what: 'the folder to be opened' });
        // GIO hands a local folder to the program as a path.
        assert.equal(opened().at(-1), path.dirname(doc));

        const manager = await startHelper(t, buildHelper('file-manager', FILE_MANAGER, 'gio-2.0'), []);
        assert.deepEqual(await app.invoke('opener|reveal_item_in_dir', { path: doc }), { ok: true, value: null });
        await waitFor(() => manager.output().includes('ShowItems'), { what: 'the file manager to be asked' });
        assert.equal(manager.output(), `ready\nShowItems ${uri(doc)}\n`);
        assert.deepEqual(await app.invoke('opener|reveal_item_in_dir', { path: home.path('reveal', 'gone.md') }), {
            ok: false,
            rejected: `failed to reveal ${home.path('reveal', 'gone.md')}: No such file or directory (os error 2)`,
        });
    });
    assert.equal(opened().length, before + 1, 'with a file manager there, no folder was opened');
});
