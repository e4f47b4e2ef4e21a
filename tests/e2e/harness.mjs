// Drives the real program through WebKitWebDriver. Every suite gets its own temporary home with
// XDG folders and its own session bus, so suites can run side by side without one instance
// answering another suite's second launch, and nothing touches the real user's folders.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, readFileSync, writeFileSync, chmodSync, mkdirSync } from 'node:fs';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** The program under test; ZUVRA_E2E_BINARY points the harness at another WebKitGTK program. */
export const BINARY = process.env.ZUVRA_E2E_BINARY ?? path.join(repoRoot, 'build', 'zuvra-markdown');

export const APP_ORIGIN = 'zuvra://localhost';
export const APP_TITLE = 'Zuvra Markdown 全能编辑器';

// Upper bounds for waits, so a hang fails the test with output instead of stalling the run.
const DRIVER_READY_MS = 20_000;
const INTERFACE_READY_MS = 30_000;
const SESSION_END_MS = 20_000;
const PROCESS_EXIT_MS = 20_000;
const OUTPUT_LIMIT = 256 * 1024;

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Resolves like `promise`, or with `fallback()` after `ms`; the timer never outlives the race. */
async function within(promise, ms, fallback) {
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => {
            try {
                resolve(fallback());
            } catch (error) {
                reject(error);
            }
        }, ms);
    });
    try {
        return await Promise.race([promise, late]);
    } finally {
        clearTimeout(timer);
    }
}

/** Thrown from a `waitFor` probe when waiting longer cannot help. */
export class GaveUp extends Error {}

/**
 * Polls `probe` until it returns a value other than undefined, null or false, or throws after
 * `ms` (a probe such as `element && element.textContent` answers null while the element is missing).
 * A probe that throws is retried (the thing may not be up yet) unless it throws GaveUp.
 */
export async function waitFor(probe, { ms = 15_000, what = 'condition' } = {}) {
    const deadline = Date.now() + ms;
    let last;
    for (;;) {
        try {
            const value = await probe();
            if (value !== undefined && value !== null && value !== false) return value;
        } catch (error) {
            if (error instanceof GaveUp) throw error;
            last = error;
        }
        if (Date.now() > deadline) {
            throw new Error(`timed out waiting for ${what}` + (last ? `: ${last.message ?? last}` : ''));
        }
        await delay(100);
    }
}

/** Collects a child's stdout and stderr in arrival order, capped so a chatty child cannot eat memory. */
class OutputLog {
    #text = '';
    #dropped = 0;
    attach(stream, label) {
        stream.setEncoding('utf8');
        stream.on('data', (chunk) => {
            if (this.#text.length >= OUTPUT_LIMIT) {
                this.#dropped += chunk.length;
                return;
            }
            this.#text += chunk
                .split(/(?<=\n)/)
                .map((line) => `[${label}] ${line}`)
                .join('');
        });
    }
    add(line) {
        this.#text += line.endsWith('\n') ? line : line + '\n';
    }
    toString() {
        return this.#text + (this.#dropped ? `[... ${this.#dropped} more characters dropped]\n` : '');
    }
}

function exited(child) {
    return child.exitCode !== null || child.signalCode !== null;
}

/** Ends a process we spawned: SIGTERM, then SIGKILL if it does not go. */
async function stop(child) {
    if (!child || exited(child)) return;
    const gone = once(child, 'exit');
    child.kill('SIGTERM');
    const quit = await within(gone.then(() => true), 5_000, () => false);
    if (!quit && !exited(child)) {
        child.kill('SIGKILL');
        await gone;
    }
}

function alive(pid) {
    try {
        // A zombie has exited already; only its parent has not collected it yet.
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
    } catch {
        return false;
    }
}

async function freePort() {
    const server = createServer();
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    const { port } = server.address();
    server.close();
    await once(server, 'close');
    return port;
}

/**
 * A fresh home: HOME, the XDG folders inside it (runtime folder 0700) and a private session bus
 * whose socket sits at $XDG_RUNTIME_DIR/bus. `env` is the environment for everything started in it.
 */
export async function makeHome() {
    const root = await mkdtemp(path.join(tmpdir(), 'zuvra-e2e-'));
    const home = path.join(root, 'home');
    const xdg = {
        XDG_DATA_HOME: path.join(home, 'xdg', 'data'),
        XDG_CONFIG_HOME: path.join(home, 'xdg', 'config'),
        XDG_CACHE_HOME: path.join(home, 'xdg', 'cache'),
        XDG_STATE_HOME: path.join(home, 'xdg', 'state'),
        XDG_RUNTIME_DIR: path.join(home, 'xdg', 'runtime'),
    };
    for (const dir of Object.values(xdg)) await mkdir(dir, { recursive: true, mode: 0o700 });
    const busAddress = `unix:path=${path.join(xdg.XDG_RUNTIME_DIR, 'bus')}`;

    const log = new OutputLog();
    const bus = spawn(
        'dbus-daemon',
        ['--config-file=/usr/share/dbus-1/session.conf', `--address=${busAddress}`, '--nofork', '--nopidfile', '--print-address=1'],
        { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, HOME: home, ...xdg } },
    );
    log.attach(bus.stderr, 'dbus');
    let printed = '';
    bus.stdout.setEncoding('utf8');
    bus.stdout.on('data', (chunk) => (printed += chunk));

    // A display of its own too: suites that type into dialogs or look windows up must not meet
    // another suite's windows.
    const screen = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
        stdio: ['ignore', 'pipe', 'pipe'],
    });
    log.attach(screen.stderr, 'xvfb');
    let displayNumber = '';
    screen.stdout.setEncoding('utf8');
    screen.stdout.on('data', (chunk) => (displayNumber += chunk));

    const env = { ...process.env, HOME: home, ...xdg, DBUS_SESSION_BUS_ADDRESS: busAddress };
    delete env.WAYLAND_DISPLAY;

    const result = {
        root,
        home,
        env,
        /** A path inside HOME. */
        path: (...parts) => path.join(home, ...parts),
        /** Writes a file inside HOME (folders made as needed) and returns its absolute path. */
        file(relative, content = '') {
            const target = path.join(home, relative);
            mkdirSync(path.dirname(target), { recursive: true });
            writeFileSync(target, content);
            return target;
        },
        async dispose() {
            await stop(bus);
            await stop(screen);
            await rm(root, { recursive: true, force: true });
        },
    };
    try {
        await waitFor(
            () => {
                if (exited(bus)) throw new GaveUp('dbus-daemon exited');
                return printed.includes('\n');
            },
            { ms: DRIVER_READY_MS, what: 'the session bus' },
        );
        await waitFor(
            () => {
                if (exited(screen)) throw new GaveUp('Xvfb exited');
                return displayNumber.includes('\n');
            },
            { ms: DRIVER_READY_MS, what: 'the display' },
        );
        env.DISPLAY = `:${displayNumber.trim()}`;
    } catch (error) {
        await result.dispose();
        throw new Error(`${error.message}\n${log}`);
    }
    return result;
}

/**
 * The program is started through a tiny shell wrapper so the harness learns its pid and how it
 * ended (the driver, its parent, never tells). The inner shell execs the program, so the pid is
 * the program's own and its signal dispositions are untouched.
 */
function writeLauncher(dir, binary) {
    const launcher = path.join(dir, 'launch.sh');
    const quote = (s) => `'${s.replaceAll("'", `'\\''`)}'`;
    writeFileSync(
        launcher,
        [
            '#!/bin/sh',
            `/bin/sh -c 'echo $$ > "$0"; exec "$@"' ${quote(path.join(dir, 'pid'))} ${quote(binary)} "$@"`,
            `echo $? > ${quote(path.join(dir, 'status.tmp'))}`,
            `mv ${quote(path.join(dir, 'status.tmp'))} ${quote(path.join(dir, 'status'))}`,
            '',
        ].join('\n'),
    );
    chmodSync(launcher, 0o755);
    return launcher;
}

/** The program's pid as the launcher wrote it, or null while there is none. */
function readPid(dir) {
    try {
        const pid = Number.parseInt(readFileSync(path.join(dir, 'pid'), 'utf8'), 10);
        return pid > 0 ? pid : null;
    } catch {
        return null;
    }
}

/** How a process ended, from a shell's `$?`. */
function describeStatus(raw) {
    const n = Number(raw);
    return n > 128 ? { code: null, signal: n - 128 } : { code: n, signal: null };
}

/** Rejects once the launcher has recorded the program's exit; `stop()` ends the watch. */
function watchExit(statusFile) {
    let timer;
    let stopped = false;
    const promise = new Promise((_, reject) => {
        const poll = () => {
            if (stopped) return;
            if (!existsSync(statusFile)) {
                timer = setTimeout(poll, 100);
                return;
            }
            const ending = describeStatus(readFileSync(statusFile, 'utf8'));
            reject(new Error(`the program exited before the session was up: ${JSON.stringify(ending)}`));
        };
        poll();
    });
    promise.catch(() => {});
    return {
        promise,
        stop() {
            stopped = true;
            clearTimeout(timer);
        },
    };
}

let sessionCount = 0;

/**
 * Spawns WebKitWebDriver in `cwd` (the program inherits it) with the home's environment and opens
 * a session that starts the program with `--automation` followed by `args`.
 */
export async function launch(home, { args = [], cwd = home.home, binary = BINARY } = {}) {
    if (!existsSync(binary)) throw new Error(`the program is not built: ${binary}`);
    const dir = path.join(home.root, 'sessions', String(++sessionCount));
    await mkdir(dir, { recursive: true });
    const launcher = writeLauncher(dir, binary);

    const log = new OutputLog();
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
        cwd,
        env: { ...home.env, PWD: cwd },
        stdio: ['ignore', 'pipe', 'pipe'],
    });
    log.attach(driver.stdout, 'out');
    log.attach(driver.stderr, 'err');
    driver.on('exit', (code, signal) => log.add(`[harness] WebKitWebDriver exited (code ${code}, signal ${signal})`));

    const app = new App({ dir, driver, log });
    try {
        await waitFor(
            async () => {
                if (exited(driver)) throw new GaveUp('WebKitWebDriver exited');
                const response = await fetch(`http://127.0.0.1:${port}/status`);
                return response.ok;
            },
            { ms: DRIVER_READY_MS, what: 'WebKitWebDriver to listen' },
        );
        const session = remote({
            hostname: '127.0.0.1',
            port,
            path: '/',
            logLevel: 'silent',
            connectionRetryCount: 0,
            connectionRetryTimeout: 30_000,
            capabilities: {
                'webkitgtk:browserOptions': { binary: launcher, args: ['--automation', ...args] },
            },
        });
        // If the program dies on start the driver keeps waiting for it; its exit is the answer.
        session.catch(() => {});
        const death = watchExit(path.join(dir, 'status'));
        try {
            app.browser = await Promise.race([session, death.promise]);
        } finally {
            death.stop();
        }
        app.pid = readPid(dir);
    } catch (error) {
        await app.close();
        throw new Error(`could not start a session: ${error.message}\n--- output ---\n${log}`);
    }
    return app;
}

export class App {
    browser = null;
    pid = null;
    #dir;
    #driver;
    #log;
    #ended = null;

    constructor({ dir, driver, log }) {
        this.#dir = dir;
        this.#driver = driver;
        this.#log = log;
    }

    /** Everything the driver and the program wrote so far. */
    output() {
        return this.#log.toString();
    }

    /** Waits until the interface has rendered its root and installed the bridge. */
    async waitForInterface() {
        await waitFor(
            () =>
                this.browser.execute(
                    () => document.querySelector('.app') !== null && typeof window.__zuvra?.invoke === 'function',
                ),
            { ms: INTERFACE_READY_MS, what: 'the interface (.app and window.__zuvra)' },
        );
    }

    /**
     * Calls a command through the page's bridge. Resolves `{ok: true, value}` or
     * `{ok: false, rejected}`; a rejection that is not a string shows up as `{nonString: ...}` so
     * a comparison with the expected text fails visibly. (A result with an `error` key would be
     * taken for a WebDriver failure by the client, hence `rejected`.)
     */
    invoke(name, args = {}) {
        return this.browser.executeAsync(
            (name, args, done) => {
                window.__zuvra.invoke(name, args).then(
                    (value) => done({ ok: true, value }),
                    (reason) =>
                        done({ ok: false, rejected: typeof reason === 'string' ? reason : { nonString: String(reason) } }),
                );
            },
            name,
            args,
        );
    }

    /** Runs `fn` in the page with JSON arguments and returns its JSON result. */
    execute(fn, ...args) {
        return this.browser.execute(fn, ...args);
    }

    /** Runs `fn(...args, done)` in the page and returns what it passes to `done`. */
    executeAsync(fn, ...args) {
        return this.browser.executeAsync(fn, ...args);
    }

    /**
     * Ends the session the way a WebDriver client does, waits for the program to go, then ends
     * the driver. Resolves how the program ended: {code, signal} from its own exit, or
     * {code: null, signal: null, killed: true} when the harness had to kill it. Never throws.
     */
    close() {
        this.#ended ??= this.#close();
        return this.#ended;
    }

    async #close() {
        if (this.browser) {
            try {
                await within(this.browser.deleteSession(), SESSION_END_MS, () => {
                    throw new Error('no answer');
                });
            } catch (error) {
                this.#log.add(`[harness] ending the session failed: ${error.message}`);
            }
        }
        const statusFile = path.join(this.#dir, 'status');
        // A session that never came up may still have started the program.
        const pid = this.pid ?? readPid(this.#dir);
        let ending = { code: null, signal: null, killed: false };
        if (pid !== null) {
            try {
                await waitFor(() => existsSync(statusFile), {
                    ms: this.browser ? PROCESS_EXIT_MS : 0,
                    what: 'the program to exit',
                });
                ending = { ...describeStatus(readFileSync(statusFile, 'utf8')), killed: false };
            } catch {
                this.#log.add(`[harness] the program (pid ${pid}) was still running; killing it`);
                if (alive(pid)) process.kill(pid, 'SIGKILL');
                ending = { code: null, signal: null, killed: true };
            }
            this.#log.add(`[harness] program ended: ${JSON.stringify(ending)}`);
        }
        await stop(this.#driver);
        return ending;
    }
}

/**
 * Records, in `window.__e2eEvents`, every native event the page receives from now on, in arrival
 * order. Events named in `withhold` are recorded but not delivered to the interface. Resolves
 * whether the bridge's entry point could be wrapped.
 */
export function recordPageEvents(app, { withhold = [] } = {}) {
    return app.execute((withhold) => {
        const bridge = window.__zuvra;
        const deliver = bridge.emit;
        window.__e2eEvents = [];
        bridge.emit = function (name, payload) {
            window.__e2eEvents.push({ name, payload });
            if (withhold.includes(name)) return undefined;
            return deliver.call(this, name, payload);
        };
        return window.__zuvra.emit !== deliver;
    }, withhold);
}

/**
 * Starts the program, waits for its interface, runs `body(app)`, and always closes. When `body`
 * fails, the driver's and the program's output is attached to the test as a diagnostic.
 * Resolves `{value, ending, output}`: what `body` returned, how the program ended, and its output.
 */
export async function withApp(t, home, options, body) {
    const app = await launch(home, options);
    let value;
    try {
        await app.waitForInterface();
        value = await body(app);
    } catch (error) {
        await app.close();
        t.diagnostic(`program output:\n${app.output()}`);
        throw error;
    }
    const ending = await app.close();
    return { value, ending, output: app.output() };
}

/**
 * Runs the program as a user would (no automation) with the home's environment in `cwd` and
 * resolves {code, signal, output} once it exits; kills it and resolves {timedOut: true, ...}
 * if it is still running after `ms`.
 */
export async function runPlain(home, { args = [], cwd = home.home, binary = BINARY, ms = PROCESS_EXIT_MS } = {}) {
    const log = new OutputLog();
    const child = spawn(binary, args, { cwd, env: { ...home.env, PWD: cwd }, stdio: ['ignore', 'pipe', 'pipe'] });
    log.attach(child.stdout, 'out');
    log.attach(child.stderr, 'err');
    const ended = once(child, 'exit');
    const finished = await within(ended.then(() => true), ms, () => false);
    if (!finished) {
        child.kill('SIGKILL');
        await ended;
        return { timedOut: true, code: null, signal: null, output: log.toString() };
    }
    return { timedOut: false, code: child.exitCode, signal: child.signalCode, output: log.toString() };
}
