// The native side of the call channel as interface tests play it: each command answers through a
// function of its arguments (and file bytes), which may return a value, bytes or a promise of one,
// or throw the command's error text. The real channel is covered by the end-to-end suites.
import { vi } from 'vitest';
import type { CallChannel, ChannelMessage } from './transport';

/** How the channel answers: whether long answers cross in slices. */
export interface ChannelShape {
  /** Array answers longer than this go in slices of this many elements. */
  sliceItems?: number;
  /** Byte answers longer than this go in slices of this many bytes (rounded down to whole groups of three). */
  sliceBytes?: number;
}

/** What a command answers for its arguments and, when the call carries them, its file bytes. */
export type CommandAnswer = (args: Record<string, unknown>, bytes?: Uint8Array) => unknown;

/** One call as the channel carried it, its arguments and bytes decoded. */
export interface ChannelCall {
  name: string;
  args: Record<string, unknown>;
  bytes?: Uint8Array;
}

/** An answer that fails with the command's error text. */
export const fails =
  (text: string): CommandAnswer =>
  () => {
    throw text;
  };

function reply(value: unknown) {
  if (value instanceof Uint8Array) return { ok: true, bytes: value.toBase64() };
  return { ok: true, json: JSON.stringify(value ?? null) };
}

/**
 * Installs the channel for the running test; answers the list the calls are recorded in. The table
 * is read at each call, so a test may add answers later. A command without an answer uses
 * `otherwise`, or fails as the router fails an unknown one.
 */
export function stubCommands(
  answers: Record<string, CommandAnswer>,
  otherwise?: CommandAnswer,
  { sliceItems = Infinity, sliceBytes = Infinity }: ChannelShape = {},
): ChannelCall[] {
  const calls: ChannelCall[] = [];
  // As the native side holds them: each slice handed out once, under the command's name.
  const held = new Map<string, { name: string; slices: (string | undefined)[] }>();
  let lastId = 0;
  const inParts = (name: string, value: unknown) => {
    const slices: string[] = [];
    if (value instanceof Uint8Array && value.length > sliceBytes) {
      const step = Math.max(3, Math.floor(sliceBytes / 3) * 3);
      for (let at = 0; at < value.length; at += step) slices.push(JSON.stringify(value.subarray(at, at + step).toBase64()));
    } else if (Array.isArray(value) && value.length > sliceItems) {
      for (let at = 0; at < value.length; at += sliceItems) slices.push(JSON.stringify(value.slice(at, at + sliceItems)));
    } else return reply(value);
    const partsId = String(++lastId);
    held.set(partsId, { name, slices });
    return value instanceof Uint8Array ? { ok: true, parts: slices.length, partsId, partsOf: 'bytes' } : { ok: true, parts: slices.length, partsId };
  };
  const channel: CallChannel = {
    async send(message: ChannelMessage) {
      if ('part' in message) {
        const answer = held.get(message.part);
        const slice = answer?.name === message.name ? answer.slices[message.index] : undefined;
        if (answer === undefined || slice === undefined) return { ok: false, json: JSON.stringify('命令答案的这一部分不存在或已过期') };
        answer.slices[message.index] = undefined;
        return { ok: true, json: slice };
      }
      const { name, args: argsText, bytes: bytesText } = message;
      const args = JSON.parse(argsText) as Record<string, unknown>;
      const bytes = bytesText === undefined ? undefined : Uint8Array.fromBase64(bytesText);
      calls.push(bytes === undefined ? { name, args } : { name, args, bytes });
      const answer = Object.hasOwn(answers, name) ? answers[name] : otherwise;
      try {
        if (!answer) throw `Command ${name} not found`;
        return inParts(name, await answer(args, bytes));
      } catch (failure) {
        return { ok: false, json: JSON.stringify(String(failure)) };
      }
    },
  };
  vi.stubGlobal('__zuvraChannel', channel);
  return calls;
}
