import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { emit, invoke, listen, type Unlisten } from './transport';

// The native engine cannot run under Vitest; the end-to-end suites cover the real command channel.
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
});

function answer(status: number, body: BodyInit, contentType: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': contentType } });
}

// A raw body is one byte array: WebKitGTK cannot read a Blob body in a custom scheme's handler.
async function bodyBytes(body: unknown): Promise<number[]> {
  if (!(body instanceof Uint8Array)) throw new Error(`expected a byte array body, got ${typeof body}`);
  return [...body];
}

const utf8 = (text: string) => [...new TextEncoder().encode(text)];

describe('invoke request', () => {
  it.each([
    { name: 'stat_files', args: { paths: ['/tmp/a b/ü.md'] }, url: 'ipc://localhost/stat_files', body: '{"paths":["/tmp/a b/ü.md"]}' },
    { name: 'app_version', args: undefined, url: 'ipc://localhost/app_version', body: '{}' },
    { name: 'fs|read_text_file', args: { path: '/x' }, url: 'ipc://localhost/fs%7Cread_text_file', body: '{"path":"/x"}' },
  ])('$name posts its arguments as JSON text', async ({ name, args, url, body }) => {
    fetchMock.mockResolvedValue(answer(200, 'null', 'application/json'));
    await invoke(name, args);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [calledUrl, init] = fetchMock.mock.calls[0]!;
    expect(calledUrl).toBe(url);
    expect(init?.method).toBe('POST');
    expect(init?.body).toBe(body);
    // Any custom header would turn the request into one that needs a CORS preflight.
    expect(init?.headers).toBeUndefined();
  });

  it('sends raw bytes after the JSON text and one zero byte', async () => {
    fetchMock.mockResolvedValue(answer(200, 'null', 'application/json'));
    const bytes = new Uint8Array([0, 1, 0xfe, 0xff, 0]);
    await invoke('fs|write_file', { path: '/文档/a.png' }, bytes);
    const [, init] = fetchMock.mock.calls[0]!;
    expect(await bodyBytes(init?.body)).toEqual([...utf8('{"path":"/文档/a.png"}'), 0, 0, 1, 0xfe, 0xff, 0]);
  });

  it('sends the zero byte also when the raw part is empty', async () => {
    fetchMock.mockResolvedValue(answer(200, 'null', 'application/json'));
    await invoke('fs|write_file', {}, new Uint8Array());
    const [, init] = fetchMock.mock.calls[0]!;
    expect(await bodyBytes(init?.body)).toEqual([...utf8('{}'), 0]);
  });
});

describe('invoke answer', () => {
  it.each([
    { label: 'JSON object', status: 200, type: 'application/json', body: '{"a":[1,"二"]}', value: { a: [1, '二'] } },
    { label: 'JSON null with charset', status: 200, type: 'application/json; charset=utf-8', body: 'null', value: null },
    { label: 'JSON string', status: 200, type: 'application/json', body: '"0.1.7"', value: '0.1.7' },
  ])('resolves a $label', async ({ status, type, body, value }) => {
    fetchMock.mockResolvedValue(answer(status, body, type));
    await expect(invoke('x_command')).resolves.toEqual(value);
  });

  it('resolves raw bytes as a Uint8Array', async () => {
    fetchMock.mockResolvedValue(answer(200, new Uint8Array([0, 255, 10]), 'application/octet-stream'));
    const value = await invoke<Uint8Array>('fs|read_file', { path: '/a' });
    expect(value).toBeInstanceOf(Uint8Array);
    expect([...value]).toEqual([0, 255, 10]);
  });

  it.each([
    { label: 'an error status with a JSON string', status: 400, body: '"invalid args `locale` for command `set_tray_locale`: x"', text: 'invalid args `locale` for command `set_tray_locale`: x' },
    { label: 'an error status with a non-ASCII JSON string', status: 500, body: '"无效的搜索表达式：("', text: '无效的搜索表达式：(' },
    { label: 'an error status with a body that is not JSON', status: 500, body: 'Command nope not found', text: 'Command nope not found' },
    { label: 'an error status with JSON that is not a string', status: 403, body: '{"error":"no"}', text: '{"error":"no"}' },
    { label: 'an error status with an empty body', status: 500, body: '', text: '' },
    { label: 'success with an unknown content type', status: 200, body: '<p>', text: 'unexpected answer of type "text/html" to x_command' },
  ])('rejects with a plain string for $label', async ({ status, body, text }) => {
    fetchMock.mockResolvedValue(answer(status, body, status === 200 ? 'text/html' : 'application/json'));
    const failure = await invoke('x_command').catch((error: unknown) => error);
    expect(failure).toBe(text);
  });

  it('rejects with the text of a network failure', async () => {
    fetchMock.mockRejectedValue(new TypeError('Load failed'));
    await expect(invoke('app_version')).rejects.toBe('TypeError: Load failed');
  });

  it('rejects with the text of a malformed JSON success', async () => {
    fetchMock.mockResolvedValue(answer(200, '{"a":', 'application/json'));
    const failure = await invoke('x_command').catch((error: unknown) => error);
    expect(typeof failure).toBe('string');
    expect(failure).toMatch(/^SyntaxError/);
  });
});

describe('events', () => {
  const unlisteners: Unlisten[] = [];
  afterEach(() => unlisteners.splice(0).forEach((unlisten) => unlisten()));

  function record(log: string[], tag: string) {
    return (payload: unknown) => log.push(`${tag}:${String(payload)}`);
  }

  it('calls every handler of the name in registration order, once per registration', () => {
    const log: string[] = [];
    const a = record(log, 'a');
    unlisteners.push(listen('open-file', a), listen('open-file', record(log, 'b')), listen('open-file', a));
    unlisteners.push(listen('tray:hint', record(log, 'hint')));
    emit('open-file', '/home/u/读我.md');
    expect(log).toEqual(['a:/home/u/读我.md', 'b:/home/u/读我.md', 'a:/home/u/读我.md']);
  });

  it('unlisten removes only its own registration and is safe to call twice', () => {
    const log: string[] = [];
    const a = record(log, 'a');
    const first = listen('tray:request-quit', a);
    unlisteners.push(listen('tray:request-quit', record(log, 'b')), listen('tray:request-quit', a));
    first();
    first();
    emit('tray:request-quit', null);
    expect(log).toEqual(['b:null', 'a:null']);
  });

  it('keeps the handler list of an event that is running unchanged', () => {
    const log: string[] = [];
    let second: Unlisten = () => {};
    unlisteners.push(
      listen('tray:hint', () => {
        log.push('first');
        second();
        unlisteners.push(listen('tray:hint', () => log.push('late')));
      }),
    );
    second = listen('tray:hint', () => log.push('second'));
    emit('tray:hint', null);
    expect(log).toEqual(['first', 'second']);
    log.length = 0;
    emit('tray:hint', null);
    expect(log).toEqual(['first', 'late']);
  });

  it('runs the remaining handlers when one throws, and logs the failure', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const log: string[] = [];
    unlisteners.push(
      listen('open-file', record(log, 'a')),
      listen('open-file', () => {
        throw new Error('broken handler');
      }),
      listen('open-file', record(log, 'c')),
    );
    emit('open-file', '/a.md');
    expect(log).toEqual(['a:/a.md', 'c:/a.md']);
    expect(logged).toHaveBeenCalledTimes(1);
    expect(String(logged.mock.calls[0])).toContain('broken handler');
  });

  it('ignores an event nobody listens to', () => {
    expect(() => emit('nobody-listens', { any: 'thing' })).not.toThrow();
  });
});

describe('window.__zuvra', () => {
  it('is installed on import with the functions the page itself uses', () => {
    expect(window.__zuvra?.invoke).toBe(invoke);
    const log: string[] = [];
    const unlisten = listen('open-file', (path) => log.push(path));
    window.__zuvra?.emit('open-file', '/from/native.md');
    unlisten();
    expect(log).toEqual(['/from/native.md']);
  });
});
