// PDF export and printing in the real program: the export view printed by the engine to GTK's file
// printer gives an A4 file with every page of a long document (read back with poppler's pdfinfo and
// pdftotext), also where the desktop speaks Chinese or German and the file printer's name with it;
// the print command opens GTK's print dialog; a page whose process dies mid-print ends the wait.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { BINARY, waitFor, withApp } from './harness.mjs';
import { answerSavePicker, engineHelpers, windowGone, windowNamed, xdotoolIn } from './support/desktop.mjs';
import { handOver, restartInSourceLanguage } from './support/editing.mjs';
import { makeDesktopHome, pointer, waitForFocus } from './support/pointer.mjs';
import { storeSettings } from './support/settings.mjs';

let home;
before(async () => {
    home = await makeDesktopHome();
    await storeSettings(home, { autoSave: false });
});
after(() => home?.dispose());

const SECTIONS = 40;
const marker = (n) => `SECTION-${String(n).padStart(2, '0')}`;

const PARAGRAPHS = 24;

/** Sections of about a page each; math, a diagram and a table in the first ones. */
function longDocument() {
    const parts = ['# 年度报告 Annual report', ''];
    for (let n = 1; n <= SECTIONS; n++) {
        parts.push(`## ${marker(n)} 第${n}节`, '');
        if (n === 1) parts.push('$$', 'E = mc^2 + \\int_0^1 x\\,dx', '$$', '');
        if (n === 2) parts.push('```mermaid', 'graph TD', '  Alpha --> Beta', '```', '');
        if (n === 3) parts.push('| 列一 | Column two |', '|---|---|', '| 甲 | cell-b |', '');
        for (let p = 1; p <= PARAGRAPHS; p++) parts.push(`中文段落：这是第${n}节第${p}段，用来检查打印顺序。Body ${n}.${p}`, '');
    }
    return parts.join('\n');
}

/** Text as it reads: compatibility forms (the Kangxi radicals some faces map their glyphs to) folded, no white space. */
const reading = (text) => text.normalize('NFKC').replace(/\s+/g, '');

const xdotool = (...args) => xdotoolIn(home, ...args);



function pdfInfo(path) {
    const out = execFileSync('pdfinfo', ['-enc', 'UTF-8', path], { encoding: 'utf8' });
    const pages = Number(/^Pages:\s+(\d+)/m.exec(out)[1]);
    const [, width, height] = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(out);
    const title = /^Title:\s+(.*)$/m.exec(out)?.[1] ?? null;
    return { pages, width: Math.round(Number(width)), height: Math.round(Number(height)), title };
}

const pageText = (path, page) =>
    execFileSync('pdftotext', ['-f', String(page), '-l', String(page), '-enc', 'UTF-8', path, '-'], { encoding: 'utf8' });

/** The word boxes pdftotext finds on one page, in points. */
function* pageBoxes(path, page) {
    const xml = execFileSync('pdftotext', ['-bbox', '-f', String(page), '-l', String(page), path, '-'], { encoding: 'utf8' });
    for (const [, xMin, yMin] of xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)"/g)) yield { xMin: Number(xMin), yMin: Number(yMin) };
}

async function openDocument(app, text) {
    const doc = home.file(`docs/report-${Date.now()}.md`, text);
    await restartInSourceLanguage(app, { autoSave: false });
    await handOver(app, doc);
    await waitFor(() => app.execute(() => document.querySelector('.cm-content')?.textContent.includes('SECTION-01')), {
        what: 'the document in the editor',
    });
    await waitForFocus(app);
    return doc;
}

async function exportLongDocument(t, env) {
    const out = home.path('out', `report ${env.LANGUAGE ?? 'C'} #1 100%.pdf`);
    execFileSync('mkdir', ['-p', home.path('out')]);
    const saved = { ...home.env };
    Object.assign(home.env, env);
    try {
        const { output } = await withApp(t, home, {}, async (app) => {
            await openDocument(app, longDocument());
            pointer(home).keys('ctrl+alt+p');
            await answerSavePicker(home, '导出 PDF', out);
            await waitFor(() => existsSync(out) && app.execute(() => document.getElementById('pdf-export-root') === null), {
                ms: 60_000,
                what: 'the PDF to be written and the export view to go',
            });
        });
        return { out, output };
    } finally {
        for (const key of Object.keys(env)) delete home.env[key];
        Object.assign(home.env, saved);
    }
}

for (const [label, env] of [
    ['the desktop language', {}],
    ['a Chinese desktop', { LANG: 'C.UTF-8', LANGUAGE: 'zh_CN' }],
    ['a German desktop', { LANG: 'C.UTF-8', LANGUAGE: 'de' }],
]) {
    test(`a long document exports to an A4 PDF with every page in order, under ${label}`, async (t) => {
        const { out, output } = await exportLongDocument(t, env);
        const info = pdfInfo(out);
        assert.deepEqual({ width: info.width, height: info.height }, { width: 595, height: 842 }, 'A4 in points');
        assert.equal(info.title, '年度报告 Annual report', "the document's title is the export title");
        assert.ok(info.pages >= SECTIONS, `at least ${SECTIONS} pages, got ${info.pages}`);
        // Every page printed, none blank, and the text runs in the document's order across them.
        const pages = Array.from({ length: info.pages }, (_, i) => reading(pageText(out, i + 1)));
        pages.forEach((text, i) => assert.ok(text.length > 0, `page ${i + 1} is not blank`));
        const whole = pages.join('');
        // Only the export view prints: the page starts with the document's title, none of the interface before it.
        assert.ok(whole.startsWith(reading('年度报告 Annual report')), pages[0].slice(0, 200));
        let at = 0;
        for (let n = 1; n <= SECTIONS; n++) {
            for (const piece of [`${marker(n)}第${n}节`, `这是第${n}节第1段`, `这是第${n}节第${PARAGRAPHS}段`]) {
                const next = whole.indexOf(piece, at);
                assert.ok(next > at, `${piece} follows what came before`);
                at = next;
            }
        }
        assert.ok(pages.at(-1).includes(`这是第${SECTIONS}节第${PARAGRAPHS}段`), 'the document ends on the last page');
        assert.ok(whole.includes('cell-b') && whole.includes('Alpha') && whole.includes('mc'), 'the table, the diagram and the math');
        // The text starts at the 0.6 in (43.2 pt) left margin.
        const boxes = [...pageBoxes(out, 2)];
        assert.ok(Math.abs(Math.min(...boxes.map((b) => b.xMin)) - 43.2) < 1, 'left margin');
    });
}

/** The ids of the program's visible windows. */
function visibleWindows(pid) {
    try {
        return xdotool('search', '--onlyvisible', '--pid', String(pid)).split('\n');
    } catch {
        return [];
    }
}

/** Runs the command titled `title` from the palette, opened and answered with real keys. */
async function runFromPalette(app, title) {
    const keys = pointer(home);
    keys.keys('ctrl+shift+p');
    await waitFor(() => app.execute(() => document.activeElement?.classList.contains('palette-input')), {
        what: 'the palette',
    });
    await (await app.browser.$('.palette-input')).addValue(title);
    await waitFor(
        () =>
            app.execute(
                (title) => document.querySelector('.palette-row.active, .palette-row')?.textContent.includes(title),
                title,
            ),
        { what: `the palette to offer ${title}` },
    );
    keys.keys('Return');
}

/**
 * Presses the print key (bound to Ctrl+Shift+F9) in the program's main window `main` until GTK's
 * print dialog shows, and answers that dialog's window. A key pressed before the interface is up
 * goes nowhere, so it is pressed again, up to six times.
 */
async function openPrintDialog(child, main) {
    const keys = pointer(home);
    for (let attempt = 1; ; attempt++) {
        xdotool('windowfocus', '--sync', main);
        keys.keys('ctrl+shift+F9');
        try {
            return await waitFor(() => visibleWindows(child.pid).find((id) => id !== main), { ms: 5_000, what: "GTK's print dialog" });
        } catch (error) {
            if (attempt === 6) throw error;
        }
    }
}

// Under automation the engine ignores window.print(), so this case runs the program as a user does and
// works it with the keyboard alone: a key the user bound runs the print command, and GTK's dialog is
// cancelled.
test('the print command reaches the print dialog, which the keyboard cancels', async () => {
    await storeSettings(home, { keybindings: { 'file.print': 'Ctrl+Shift+F9' } });
    const doc = home.file('docs/print.md', `# Print test\n\n${marker(1)}`);
    const child = spawn(BINARY, [doc], { env: home.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    try {
        const main = await waitFor(() => visibleWindows(child.pid)[0], { ms: 30_000, what: 'the main window' });
        const dialog = await openPrintDialog(child, main);
        // GTK's own title for the dialog, in the language the program runs in.
        const title = execFileSync('gettext', ['-d', 'gtk30', 'Print'], { encoding: 'utf8', env: home.env });
        assert.equal(xdotool('getwindowname', dialog), title);
        xdotool('windowfocus', '--sync', dialog);
        xdotool('key', 'Escape');
        await waitFor(() => !visibleWindows(child.pid).includes(dialog), { what: 'the dialog to close' });
        assert.ok(visibleWindows(child.pid).includes(main), 'the program goes on');
        assert.doesNotMatch(output, /\[pdf\] /);
    } finally {
        const ended = once(child, 'exit');
        child.kill('SIGTERM');
        await ended;
    }
});

/** The top `height` rows of window `id` as a PNG file, and how many of their pixels differ from `other`'s. */
function topStrip(id, file, height = 40) {
    const width = /^\s*Geometry: (\d+)x/m.exec(xdotool('getwindowgeometry', id))[1];
    execFileSync('import', ['-window', id, '-crop', `${width}x${height}+0+0`, '+repage', file], { env: home.env });
    return file;
}
function differingPixels(a, b) {
    // compare answers its count on standard error, with status 1 when the pictures differ.
    try {
        return Number(execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }) || 0);
    } catch (error) {
        return Number(String(error.stderr).trim().split(/\s/)[0]);
    }
}

test('while the print dialog is open the window goes on showing the interface', async () => {
    await storeSettings(home, { keybindings: { 'file.print': 'Ctrl+Shift+F9' } });
    const doc = home.file('docs/print-shown.md', `# Shown while printing\n\n${marker(1)}`);
    const child = spawn(BINARY, [doc], { env: home.env, stdio: ['ignore', 'ignore', 'ignore'] });
    try {
        const main = await waitFor(() => visibleWindows(child.pid)[0], { ms: 30_000, what: 'the main window' });
        const dialog = await openPrintDialog(child, main);
        // The dialog is centred over the window; the title bar above it is the interface's own.
        const during = topStrip(main, home.path('strip-during.png'));
        execFileSync('import', ['-window', 'root', home.path('print-dialog.png')], { env: home.env });
        if (process.env.ZUVRA_E2E_SHOTS) execFileSync('cp', [home.path('print-dialog.png'), process.env.ZUVRA_E2E_SHOTS]);
        xdotool('windowfocus', '--sync', dialog);
        xdotool('key', 'Escape');
        await waitFor(() => !visibleWindows(child.pid).includes(dialog), { what: 'the dialog to close' });
        // Once the dialog is gone the interface is back in any case; it is drawn when two looks agree.
        let previous = topStrip(main, home.path('strip-after-0.png'));
        const after = await waitFor(() => {
            const next = topStrip(main, home.path(`strip-after-${Date.now()}.png`));
            const settled = differingPixels(previous, next) === 0;
            previous = next;
            return settled && next;
        }, { what: 'the window to settle' });
        const width = Number(/^\s*Geometry: (\d+)x/m.exec(xdotool('getwindowgeometry', main))[1]);
        const differing = differingPixels(during, after);
        assert.ok(differing < width * 40 * 0.02, `${differing} of ${width * 40} title-bar pixels changed while the dialog was open`);
    } finally {
        const ended = once(child, 'exit');
        child.kill('SIGTERM');
        await ended;
    }
});

test('a cancelled PDF picker mounts no export view and prints nothing', async (t) => {
    await withApp(t, home, {}, async (app) => {
        await openDocument(app, `# 取消\n\n${marker(1)}`);
        await app.execute(() => {
            window.__e2eMounted = false;
            new MutationObserver(() => {
                if (document.getElementById('pdf-export-root') || document.getElementById('print-root')) window.__e2eMounted = true;
            }).observe(document.body, { childList: true });
        });
        const before = new Set(visibleWindows(app.pid));
        pointer(home).keys('ctrl+alt+p');
        const picker = await windowNamed(home, '导出 PDF');
        xdotool('windowfocus', '--sync', picker);
        xdotool('key', 'Escape');
        await windowGone(home, picker);
        // The picker's answer reaches the page before the script that asks: both travel the one channel.
        assert.equal(await app.execute(() => window.__e2eMounted), false);
        assert.deepEqual(visibleWindows(app.pid).filter((id) => !before.has(id)), []);
    });
});

/** CPU time (clock ticks) the process has used so far. */
function cpuTicks(pid) {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
}

test('a page whose process dies while it is printed ends the wait, with no file and no success', async (t) => {
    const out = home.path('out', 'never.pdf');
    const { output } = await withApp(t, home, {}, async (app) => {
        const [web] = engineHelpers(app.pid).filter((helper) => helper.comm.startsWith('WebKitWebProc'));
        const before = cpuTicks(web.pid);
        // A page long enough that printing it keeps the engine busy for seconds.
        await app.execute((out) => {
            const view = document.createElement('div');
            view.id = 'pdf-export-root';
            view.innerHTML = `<div class="export-root">${'<p>一段文字 a paragraph</p>'.repeat(30_000)}</div>`;
            document.body.append(view);
            void window.__zuvra.invoke('print_to_pdf', { path: out }).catch(() => {});
        }, out);
        // The command starts printing at once; a second of the engine's work later it is well inside it.
        await waitFor(() => cpuTicks(web.pid) - before > 100, { what: 'the engine to be printing' });
        process.kill(web.pid, 'SIGKILL');
        await waitFor(() => app.output().includes('[pdf] 网页进程已结束，打印未完成'), {
            what: 'the printing to give up on the page',
        });
    });
    assert.equal(existsSync(out), false);
    assert.doesNotMatch(output, /PrintToPdf 失败/);
});

test('a printing that cannot start or fails answers its text and logs it; it writes only where files may be written', async (t) => {
    const profile = home.path('xdg', 'data', 'com.zuvra.markdown', 'webkitgtk');
    const profilePdf = `${profile}/x.pdf`;
    mkdirSync(home.path('out'), { recursive: true });
    rmSync(home.path('out', 'profile-link'), { force: true });
    symlinkSync(profile, home.path('out', 'profile-link'));
    const { value, output } = await withApp(t, home, {}, async (app) => {
        const answers = {
            // Nothing mounted: the print rule leaves no page to print.
            nothingToPrint: await app.invoke('print_to_pdf', { path: home.path('out', 'empty.pdf') }),
            relative: await app.invoke('print_to_pdf', { path: 'relative.pdf' }),
            system: await app.invoke('print_to_pdf', { path: '/etc/zuvra-report.pdf' }),
            profile: await app.invoke('print_to_pdf', { path: profilePdf }),
            throughLink: await app.invoke('print_to_pdf', { path: home.path('out', 'profile-link', 'x.pdf') }),
            cutAtNul: await app.invoke('print_to_pdf', { path: `${home.path('out', 'a.pdf')}\0/x` }),
            noPath: await app.invoke('print_to_pdf', {}),
        };
        await app.execute(() => {
            const view = document.createElement('div');
            view.id = 'pdf-export-root';
            view.innerHTML = '<div class="export-root"><p>text</p></div>';
            document.body.append(view);
        });
        answers.missingFolder = await app.invoke('print_to_pdf', { path: home.path('no such folder', 'x.pdf') });
        return answers;
    });
    assert.equal(value.nothingToPrint.ok, false);
    assert.match(value.nothingToPrint.rejected, /^PrintToPdf 失败：\S/);
    for (const [name, path] of [
        ['relative', 'relative.pdf'],
        ['system', '/etc/zuvra-report.pdf'],
        ['profile', profilePdf],
        ['throughLink', home.path('out', 'profile-link', 'x.pdf')],
        ['cutAtNul', `${home.path('out', 'a.pdf')}\0/x`],
    ]) {
        assert.deepEqual(value[name], { ok: false, rejected: `forbidden path: ${path}` }, name);
    }
    assert.ok(!existsSync(profilePdf) && !existsSync(home.path('out', 'a.pdf')), 'nothing written where it was refused');
    assert.equal(value.missingFolder.ok, false);
    assert.match(value.missingFolder.rejected, /^PrintToPdf 失败：\S/);
    assert.ok(output.includes(`[pdf] ${value.missingFolder.rejected}`), output);
    assert.deepEqual(value.noPath, {
        ok: false,
        rejected: 'invalid args `path` for command `print_to_pdf`: command print_to_pdf missing required key path',
    });
});
