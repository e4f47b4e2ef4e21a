// Test set-up: the native side of the call channel, for suites that play it with a stubbed `fetch`.
// Each message is put to `fetch` as one request to "ipc://localhost/<name>" with the arguments'
// JSON text as its body (the bytes after one zero byte), and the response turned into the
// channel's reply, so a suite answers a call with a status, a content type and a body. The real
// channel is a script message handler (see the end-to-end suites); no request is ever sent there.
import type { ChannelMessage } from './transport';

// The engine has these; Node does not yet.
if (typeof Uint8Array.prototype.toBase64 !== 'function') {
  Uint8Array.prototype.toBase64 = function (this: Uint8Array) {
    return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString('base64');
  };
  Uint8Array.fromBase64 = (text: string) => new Uint8Array(Buffer.from(text, 'base64'));
}

function requestBody({ args, bytes }: ChannelMessage): string | Uint8Array {
  if (bytes === undefined) return args;
  const head = new TextEncoder().encode(args);
  const raw = Uint8Array.fromBase64(bytes);
  const body = new Uint8Array(head.length + 1 + raw.length);
  body.set(head, 0);
  body.set(raw, head.length + 1);
  return body;
}

async function reply(response: Response): Promise<unknown> {
  const type = (response.headers.get('Content-Type') ?? '').toLowerCase();
  if (response.status === 200 && type.startsWith('application/octet-stream')) {
    return { ok: true, bytes: new Uint8Array(await response.arrayBuffer()).toBase64() };
  }
  const text = await response.text();
  if (response.status === 200) return type.startsWith('application/json') ? { ok: true, json: text } : {};
  try {
    if (typeof JSON.parse(text) === 'string') return { ok: false, json: text };
  } catch {
    // not JSON: the body itself is the error text
  }
  return { ok: false, json: JSON.stringify(text) };
}

// Suites that run without a document need no channel.
if (typeof window !== 'undefined') {
  window.__zuvraChannel = {
    send: async (message) =>
      reply(
        await fetch('ipc://localhost/' + encodeURIComponent(message.name), {
          method: 'POST',
          body: requestBody(message) as BodyInit,
        }),
      ),
  };
}
