// What a desktop around the program does, for the tray and quit suites: a panel's tray on the
// suite's session bus (status_notifier_host.py) and a window manager's view of and requests to
// the window on the X display (x11_window.py).

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { recordPageEvents, waitFor } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = '/usr/bin/python3';
const ANSWER_MS = 15_000;

/** The tray's texts per locale, as the tray must show them. */
export const TRAY_ROWS = {
    'zh-CN': { show: '打开主窗口', quit: '退出', title: 'Zuvra Markdown 全能编辑器' },
    'ja-JP': { show: 'メインウィンドウを表示', quit: '終了', title: 'Zuvra Markdown 万能エディター' },
    'ko-KR': { show: '기본 창 열기', quit: '종료', title: 'Zuvra Markdown 올인원 에디터' },
    fallback: { show: 'Show Main Window', quit: 'Quit', title: 'Zuvra Markdown' },
};

/** The line the program writes once when it starts without a tray. */
export const TRAY_FAILURE = '[tray] 托盘初始化失败：';

/**
 * Starts the stand-in tray (watcher and host) on the home's session bus and waits until it owns
 * the watcher name. `registrations` lists the items that registered, in order.
 */
export async function startTrayHost(home) {
    const child = spawn(PYTHON, [path.join(here, 'status_notifier_host.py')], {
        env: home.env,
        stdio: ['pipe', 'pipe', 'pipe'],
    });
    const host = new TrayHost(child);
    await host.waitFor((message) => message.event === 'ready', 'the stand-in tray to own its name');
    return host;
}

class TrayHost {
    registrations = [];
    #child;
    #messages = [];
    #nextId = 1;
    #stderr = '';

    constructor(child) {
        this.#child = child;
        let pending = '';
        child.stdout.setEncoding('utf8');
        child.stdout.on('data', (chunk) => {
            pending += chunk;
            let newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const message = JSON.parse(pending.slice(0, newline));
                pending = pending.slice(newline + 1);
                if (message.event === 'registered') this.registrations.push(message);
                this.#messages.push(message);
            }
        });
        child.stderr.setEncoding('utf8');
        child.stderr.on('data', (chunk) => (this.#stderr += chunk));
    }

    async waitFor(match, what) {
        return waitFor(
            () => {
                if (this.#child.exitCode !== null) throw new Error(`the stand-in tray exited:\n${this.#stderr}`);
                return this.#messages.find(match);
            },
            { ms: ANSWER_MS, what },
        );
    }

    /** Waits until an item of the process `pid` has registered; answers its registration. */
    waitForItemOf(pid) {
        return this.waitFor(
            (message) => message.event === 'registered' && message.service === `org.kde.StatusNotifierItem-${pid}-1`,
            `the tray item of pid ${pid} to register`,
        );
    }

    /** Sends one request and answers its value; a failed request throws its error text. */
    async request(op, args = {}) {
        const id = this.#nextId++;
        this.#child.stdin.write(JSON.stringify({ id, op, ...args }) + '\n');
        const answer = await this.waitFor((message) => message.id === id, `the stand-in tray's answer to ${op}`);
        if (!answer.ok) throw new Error(`${op}: ${answer.error}`);
        return answer.value;
    }

    item() {
        return this.request('item');
    }
    menu() {
        return this.request('menu');
    }
    click(item) {
        return this.request('click', { item });
    }
    activate() {
        return this.request('activate');
    }

    async stop() {
        if (this.#child.exitCode !== null || this.#child.signalCode !== null) return;
        const gone = once(this.#child, 'exit');
        this.#child.stdin.end();
        const timer = setTimeout(() => this.#child.kill('SIGKILL'), 5_000);
        await gone;
        clearTimeout(timer);
    }
}

/** The X display a process draws on: each suite's home has a display of its own. */
function displayOf(pid) {
    const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
    const entry = environ.find((line) => line.startsWith('DISPLAY='));
    if (!entry) throw new Error(`process ${pid} has no DISPLAY`);
    return entry.slice('DISPLAY='.length);
}

function x11(command, pid, ...args) {
    const result = spawnSync(PYTHON, [path.join(here, 'x11_window.py'), command, String(pid), ...args.map(String)], {
        encoding: 'utf8',
        env: { ...process.env, DISPLAY: displayOf(pid) },
        timeout: ANSWER_MS,
    });
    let answer;
    try {
        answer = JSON.parse(result.stdout);
    } catch {
        throw new Error(`x11_window.py ${command} ${pid} ${args.join(' ')}: ${result.stderr || result.error}`);
    }
    if (answer.error) throw new Error(`x11_window.py ${args.join(' ')}: ${answer.error}`);
    return answer;
}

/** The program's window as the X server sees it: {mapped, x, y, width, height}. */
export const windowState = (pid) => x11('state', pid);
/** The close request a window manager sends for its close button or Alt+F4 (WM_DELETE_WINDOW). */
export const requestClose = (pid) => x11('close', pid);
/** Moves the window, also while it is hidden. */
export const moveWindow = (pid, x, y) => x11('move', pid, x, y);

/** Waits until the window is mapped (true) or unmapped (false); answers its state. */
export function waitForMapped(pid, mapped) {
    return waitFor(
        () => {
            const state = windowState(pid);
            return state.mapped === mapped && state;
        },
        { what: `the window to be ${mapped ? 'shown' : 'hidden'}` },
    );
}

/** Whether the process runs (a zombie has ended, only its parent has not collected it yet). */
export function running(pid) {
    try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        return stat[stat.lastIndexOf(')') + 2] !== 'Z';
    } catch {
        return false;
    }
}

/** Waits until the process has ended by itself, looking often so that the moment is not missed. */
export async function waitForExit(pid, ms = 20_000) {
    const deadline = Date.now() + ms;
    while (running(pid)) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for pid ${pid} to exit`);
        await new Promise((resolve) => setTimeout(resolve, 5));
    }
}

/** The web engine's helper processes (web process, network process) started by `pid`. */
export function engineHelpers(pid) {
    const helpers = [];
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        let stat;
        try {
            stat = readFileSync(`/proc/${name}/stat`, 'utf8');
        } catch {
            continue;
        }
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === pid && comm.startsWith('WebKit')) helpers.push({ pid: Number(name), comm });
    }
    return helpers;
}

/**
 * Records every native event the page receives from now on. The quit request is recorded but not
 * passed on: the interface would answer it by finishing the quit, and these suites look at the
 * native side's part of the hand-shake only.
 */
export const recordEvents = (app) => recordPageEvents(app, { withhold: ['tray:request-quit'] });

/** The names of the recorded events, in arrival order. */
export const eventNames = (app) => app.execute(() => window.__e2eEvents.map((event) => event.name));

/** xdotool on the display of `home`: its output, trimmed; throws when it fails ("nothing found" too). */
export const xdotoolIn = (home, ...args) => execFileSync('xdotool', args, { encoding: 'utf8', env: home.env }).trim();

/** The first visible window on the display of `home` whose title is exactly `name`, once there is one. */
export function windowNamed(home, name) {
    return waitFor(
        () => {
            try {
                return xdotoolIn(home, 'search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0];
            } catch {
                return undefined; // xdotool answers "nothing found" with a failure
            }
        },
        { what: `a window named ${name}` },
    );
}

/** Waits until the window `id` is no longer shown on the display of `home`. */
export function windowGone(home, id) {
    return waitFor(
        () => {
            try {
                return !xdotoolIn(home, 'search', '--onlyvisible', '--name', '.').split('\n').includes(id);
            } catch {
                return true; // nothing shown at all
            }
        },
        { what: `window ${id} to close` },
    );
}

/** Types a full path into the save picker titled `title` and accepts it; waits for it to close. */
export async function answerSavePicker(home, title, path) {
    const id = await windowNamed(home, title);
    xdotoolIn(home, 'windowfocus', '--sync', id);
    xdotoolIn(home, 'key', '--delay', 60, 'ctrl+a');
    xdotoolIn(home, 'type', '--delay', 20, path);
    xdotoolIn(home, 'key', 'Return');
    await windowGone(home, id);
}
