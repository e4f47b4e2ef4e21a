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

/** What the bridge hands the call channel: the command's name, its arguments as JSON text, and file bytes in Base64. */
export interface CallMessage {
  name: string;
  args: string;
  bytes?: string;
}

/** Asks for slice `index` of a long answer to command `name` that the channel holds under `part`. */
export interface PartMessage {
  name: string;
  part: string;
  index: number;
}

export type ChannelMessage = CallMessage | PartMessage;

/** The native side's one way in, which the engine gives the app's own top frame alone. */
export interface CallChannel {
  send(message: ChannelMessage): Promise<unknown>;
}

declare global {
  interface Window {
    /** Installed by the bridge module when it is first imported. */
    __zuvra?: ZuvraGlobal;
    /** Injected by the native side before any script of the page runs; absent in any other frame. */
    __zuvraChannel?: CallChannel;
  }
  // The engine's own Base64 conversions (WebKit has them; TypeScript's libraries do not yet).
  interface Uint8Array {
    toBase64(): string;
  }
  interface Uint8ArrayConstructor {
    fromBase64(text: string): Uint8Array<ArrayBuffer>;
  }
}

/**
 * Calls a backend command or a shell family operation (`family|operation`).
 *
 * Resolves with the JSON answer, or with a `Uint8Array` when the answer is raw bytes. Rejects with the
 * native side's error text as a plain string, never an `Error`, so callers can show it unchanged.
 */
export async function invoke<T>(name: string, args: InvokeArgs = {}, bytes?: Uint8Array): Promise<T> {
  const channel = window.__zuvraChannel;
  // Only the app's own page has the channel; anywhere else the native side would refuse the call.
  if (!channel) throw `Command ${name} not allowed by ACL`;
  try {
    // The engine's message conversion drops ArrayBuffers and typed arrays, so bytes go as Base64 text.
    const message: CallMessage = { name, args: JSON.stringify(args) };
    if (bytes !== undefined) message.bytes = bytes.toBase64();
    const answer = await channel.send(message);
    const parts = partsOf(answer);
    return parts ? ((await readParts(channel, name, parts)) as T) : readAnswer<T>(name, answer);
  } catch (failure) {
    throw typeof failure === 'string' ? failure : String(failure);
  }
}

type Reply = { ok?: unknown; json?: unknown; bytes?: unknown; parts?: unknown; partsId?: unknown; partsOf?: unknown };

const replyOf = (answer: unknown): Reply => (typeof answer === 'object' && answer !== null ? answer : {}) as Reply;

/** Reads the channel's reply: `{ok, json}` with the JSON text of the value or error text, or `{ok, bytes}`. */
function readAnswer<T>(name: string, answer: unknown): T {
  const { ok, json, bytes } = replyOf(answer);
  if (ok === true && typeof bytes === 'string') return Uint8Array.fromBase64(bytes) as T;
  if (typeof ok !== 'boolean' || typeof json !== 'string') throw `unexpected answer to ${name}`;
  const value: unknown = JSON.parse(json);
  if (ok) return value as T;
  throw typeof value === 'string' ? value : json;
}

interface Parts {
  count: number;
  id: string;
  /** Whether the slices are Base64 texts of raw bytes rather than arrays. */
  bytes: boolean;
}

/**
 * `{ok, parts, partsId}`: a long array answer that waits in the channel in `parts` slices; with
 * `partsOf: 'bytes'`, a large answer of raw bytes.
 */
function partsOf(answer: unknown): Parts | undefined {
  const { ok, parts, partsId, partsOf: kind } = replyOf(answer);
  if (ok !== true || typeof partsId !== 'string' || !Number.isSafeInteger(parts) || (parts as number) < 1) return undefined;
  return { count: parts as number, id: partsId, bytes: kind === 'bytes' };
}

/**
 * Asks for the slices of a long answer one after another: each arrives and is parsed in a task of its
 * own, so no task of the page takes the whole text. Answers their elements, or their bytes, joined in order.
 */
async function readParts(channel: CallChannel, name: string, parts: Parts): Promise<unknown[] | Uint8Array> {
  const slices: unknown[][] = [];
  const chunks: Uint8Array[] = [];
  for (let index = 0; index < parts.count; index++) {
    const slice = readAnswer<unknown>(name, await channel.send({ name, part: parts.id, index }));
    if (parts.bytes && typeof slice === 'string') chunks.push(Uint8Array.fromBase64(slice));
    else if (!parts.bytes && Array.isArray(slice)) slices.push(slice);
    else throw `unexpected answer to ${name}`;
  }
  if (!parts.bytes) return slices.flat();
  const bytes = new Uint8Array(chunks.reduce((length, chunk) => length + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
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
