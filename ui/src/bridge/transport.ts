import type { NativeEventHandler, NativeEventName } from './events';

/** Argument object of a call: camelCase keys, JSON values. */
export type InvokeArgs = Record<string, unknown>;

/** Removes the handler that `listen` registered; calling it again does nothing. */
export type Unlisten = () => void;

/** The one global through which the native side reaches the page (and end-to-end tests the native side). */
export interface ZuvraGlobal {
  invoke: typeof invoke;
  emit: typeof emit;
}

declare global {
  interface Window {
    /** Installed by the bridge module when it is first imported. */
    __zuvra?: ZuvraGlobal;
  }
}

const ENDPOINT = 'ipc://localhost/';

/**
 * Calls a backend command or a shell family operation (`family|operation`).
 *
 * Resolves with the JSON answer, or with a `Uint8Array` when the answer is raw bytes. Rejects with the
 * native side's error text as a plain string, never an `Error`, so callers can show it unchanged.
 */
export async function invoke<T>(name: string, args: InvokeArgs = {}, bytes?: Uint8Array): Promise<T> {
  try {
    const answer = await fetch(ENDPOINT + encodeURIComponent(name), {
      method: 'POST',
      body: requestBody(args, bytes),
    });
    return await readAnswer<T>(name, answer);
  } catch (failure) {
    throw typeof failure === 'string' ? failure : String(failure);
  }
}

// No custom headers: a plain text or byte body keeps the request "simple", so no CORS preflight is sent.
// Raw bytes go in one byte array rather than a Blob: WebKitGTK 2.50 crashes when a custom scheme's
// handler reads a Blob body (webkit_uri_scheme_request_get_http_body). The bytes sent are the same.
function requestBody(args: InvokeArgs, bytes: Uint8Array | undefined): string | Uint8Array<ArrayBuffer> {
  const json = JSON.stringify(args);
  if (bytes === undefined) return json;
  const head = new TextEncoder().encode(json);
  const body = new Uint8Array(head.length + 1 + bytes.length);
  body.set(head, 0);
  body.set(bytes, head.length + 1);  // the zero byte between them is the array's own initial value
  return body;
}

async function readAnswer<T>(name: string, answer: Response): Promise<T> {
  if (answer.status !== 200) throw errorText(await answer.text());
  const type = (answer.headers.get('Content-Type') ?? '').toLowerCase();
  if (type.startsWith('application/octet-stream')) return new Uint8Array(await answer.arrayBuffer()) as T;
  if (type.startsWith('application/json')) return JSON.parse(await answer.text()) as T;
  throw `unexpected answer of type "${type}" to ${name}`;
}

function errorText(body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (typeof parsed === 'string') return parsed;
  } catch {
    // not JSON: the body itself is the best text there is
  }
  return body;
}

type AnyHandler = (payload: unknown) => void;

// One entry per registration, so the same function listening twice is called twice and each
// unlisten removes only its own registration.
const handlers = new Map<string, { handler: AnyHandler }[]>();

/** Registers a handler for a native event; handlers of one name run in registration order. */
export function listen<K extends NativeEventName>(name: K, handler: NativeEventHandler<K>): Unlisten {
  const entry = { handler: handler as AnyHandler };
  const list = handlers.get(name) ?? [];
  list.push(entry);
  handlers.set(name, list);
  return () => {
    const current = handlers.get(name);
    const at = current?.indexOf(entry) ?? -1;
    if (current && at >= 0) current.splice(at, 1);
  };
}

/**
 * Delivers a native event to its handlers. The native side calls it as `window.__zuvra.emit`.
 * A throwing handler is logged and the remaining handlers still run.
 */
export function emit(name: string, payload: unknown = null): void {
  // A snapshot: handlers that listen or unlisten while the event runs change only later events.
  for (const { handler } of [...(handlers.get(name) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`[bridge] handler of "${name}" failed`, error);
    }
  }
}

// The bridge owns the global; importing again (or a hot reload of this module) leaves it pointing at
// the functions whose handler table `listen` fills.
if (window.__zuvra?.emit !== emit) window.__zuvra = { invoke, emit };
