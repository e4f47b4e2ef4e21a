import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubCommands } from './fakeChannel';
import { emit, invoke, listen, type ChannelMessage, type Unlisten } from './transport';

// The native engine cannot run under Vitest; the end-to-end suites cover the real call channel.
const send = vi.fn<(message: ChannelMessage) => Promise<unknown>>();
let standIn: Window['__zuvraChannel'];

beforeEach(() => {
  send.mockReset();
  standIn = window.__zuvraChannel;
  window.__zuvraChannel = { send };
});
afterEach(() => {
  window.__zuvraChannel = standIn;
});

const value = (v: unknown) => ({ ok: true, json: JSON.stringify(v) });

describe('invoke request', () => {
  it.each([
    { name: 'stat_files', args: { paths: ['/tmp/a b/ü.md'] }, sent: { name: 'stat_files', args: '{"paths":["/tmp/a b/ü.md"]}' } },
    { name: 'app_version', args: undefined, sent: { name: 'app_version', args: '{}' } },
    { name: 'fs|read_text_file', args: { path: '/x' }, sent: { name: 'fs|read_text_file', args: '{"path":"/x"}' } },
    {
      name: 'fs|write_file',
      args: { path: '/文档/a.png' },
      bytes: new Uint8Array([0, 1, 0xfe, 0xff, 0]),
      sent: { name: 'fs|write_file', args: '{"path":"/文档/a.png"}', bytes: 'AAH+/wA=' },
    },
    { name: 'fs|write_file', args: {}, bytes: new Uint8Array(), sent: { name: 'fs|write_file', args: '{}', bytes: '' } },
  ])('$name sends its arguments as JSON text and bytes as Base64', async ({ name, args, bytes, sent }) => {
    send.mockResolvedValue(value(null));
    await invoke(name, args, bytes);
    expect(send).toHaveBeenCalledTimes(1);
    expect(send.mock.calls[0]![0]).toStrictEqual(sent);
  });

  it('refuses without a channel, as the native side refuses a caller that is not the app page', async () => {
    window.__zuvraChannel = undefined;
    await expect(invoke('app_version')).rejects.toBe('Command app_version not allowed by ACL');
  });
});

describe('invoke answer', () => {
  it.each([
    { label: 'JSON object', reply: { ok: true, json: '{"a":[1,"二"]}' }, value: { a: [1, '二'] } },
    { label: 'JSON null', reply: { ok: true, json: 'null' }, value: null },
    { label: 'JSON string', reply: { ok: true, json: '"0.1.7"' }, value: '0.1.7' },
  ])('resolves a $label', async ({ reply, value }) => {
    send.mockResolvedValue(reply);
    await expect(invoke('x_command')).resolves.toEqual(value);
  });

  it('resolves raw bytes as a Uint8Array', async () => {
    send.mockResolvedValue({ ok: true, bytes: 'AP8K' });
    const bytes = await invoke<Uint8Array>('fs|read_file', { path: '/a' });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([0, 255, 10]);
  });

  it.each([
    { label: 'an error text', reply: { ok: false, json: '"invalid args `locale` for command `set_tray_locale`: x"' }, text: 'invalid args `locale` for command `set_tray_locale`: x' },
    { label: 'a non-ASCII error text', reply: { ok: false, json: '"无效的搜索表达式：("' }, text: '无效的搜索表达式：(' },
    { label: 'an error that is not a string', reply: { ok: false, json: '{"error":"no"}' }, text: '{"error":"no"}' },
    { label: 'a reply of another shape', reply: { bytes: 1 }, text: 'unexpected answer to x_command' },
    { label: 'no reply at all', reply: null, text: 'unexpected answer to x_command' },
    { label: 'slices without a count', reply: { ok: true, parts: 0, partsId: '1' }, text: 'unexpected answer to x_command' },
    { label: 'slices without an id', reply: { ok: true, parts: 2 }, text: 'unexpected answer to x_command' },
  ])('rejects with a plain string for $label', async ({ reply, text }) => {
    send.mockResolvedValue(reply);
    const failure = await invoke('x_command').catch((error: unknown) => error);
    expect(failure).toBe(text);
  });

  it('rejects with the text of a failed send', async () => {
    send.mockRejectedValue(new TypeError('Load failed'));
    await expect(invoke('app_version')).rejects.toBe('TypeError: Load failed');
  });

  it('rejects with the text of a malformed JSON success', async () => {
    send.mockResolvedValue({ ok: true, json: '{"a":' });
    const failure = await invoke('x_command').catch((error: unknown) => error);
    expect(typeof failure).toBe('string');
    expect(failure).toMatch(/^SyntaxError/);
  });
});

describe('invoke answer in slices', () => {
  const records = Array.from({ length: 7 }, (_, n) => ({ title: `笔记 ${n} 😀`, tags: n % 2 ? [] : [[n]] }));

  it.each([
    { label: 'an empty array', value: [], sends: 1 },
    { label: 'an array of one slice', value: records.slice(0, 3), sends: 1 },
    { label: 'an array of two slices', value: records.slice(0, 4), sends: 3 },
    { label: 'an array of three slices, the last short', value: records, sends: 4 },
    { label: 'slices whose elements are arrays', value: [[1], [], [[2]], [3, [4]]], sends: 3 },
  ])('joins $label into the value the command answered', async ({ value, sends }) => {
    stubCommands({ cloud_list_docs: () => value }, undefined, { sliceItems: 3 });
    const sent = vi.spyOn(window.__zuvraChannel!, 'send');
    await expect(invoke('cloud_list_docs')).resolves.toStrictEqual(value);
    expect(sent).toHaveBeenCalledTimes(sends);
  });

  it.each([
    { label: 'one slice', length: 4, sends: 1 },
    { label: 'two slices, the last short', length: 10, sends: 3 },
    { label: 'slices of whole groups', length: 12, sends: 3 },
    { label: 'many slices', length: 1000, sends: 168 },
  ])('joins the bytes of $label into the bytes the command answered', async ({ length, sends }) => {
    const bytes = Uint8Array.from({ length }, (_, n) => (n * 37 + 11) % 256);
    stubCommands({ 'fs|read_file': () => bytes }, undefined, { sliceBytes: 6 });
    const sent = vi.spyOn(window.__zuvraChannel!, 'send');
    const answer = await invoke<Uint8Array>('fs|read_file', { path: '/a' });
    expect(answer).toBeInstanceOf(Uint8Array);
    expect([...answer]).toStrictEqual([...bytes]);
    expect(sent).toHaveBeenCalledTimes(sends);
  });

  it('asks for each slice in order, under the command and id the reply named', async () => {
    send
      .mockResolvedValueOnce({ ok: true, parts: 2, partsId: '7' })
      .mockResolvedValueOnce(value([1, 2]))
      .mockResolvedValueOnce(value([3]));
    await expect(invoke('x_command', { a: 1 })).resolves.toStrictEqual([1, 2, 3]);
    expect(send.mock.calls.map(([message]) => message)).toStrictEqual([
      { name: 'x_command', args: '{"a":1}' },
      { name: 'x_command', part: '7', index: 0 },
      { name: 'x_command', part: '7', index: 1 },
    ]);
  });

  it.each([
    { label: 'a slice the channel no longer holds', part: { ok: false, json: '"命令答案的这一部分不存在或已过期"' }, text: '命令答案的这一部分不存在或已过期' },
    { label: 'a slice that is not an array', part: value({ a: 1 }), text: 'unexpected answer to x_command' },
    { label: 'a slice of another shape', part: { ok: true }, text: 'unexpected answer to x_command' },
    { label: 'a bytes slice that is an array', bytes: true, part: value([1]), text: 'unexpected answer to x_command' },
  ])('rejects with a plain string for $label, and asks for no further slice', async ({ bytes, part, text }) => {
    send
      .mockResolvedValueOnce(bytes ? { ok: true, parts: 3, partsId: '1', partsOf: 'bytes' } : { ok: true, parts: 3, partsId: '1' })
      .mockResolvedValueOnce(bytes ? value('AP8K') : value([1]))
      .mockResolvedValueOnce(part)
      .mockResolvedValue(value([3]));
    await expect(invoke('x_command')).rejects.toBe(text);
    expect(send).toHaveBeenCalledTimes(3);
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
