import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { BlockSession } from './blockSession';
import { LatestOnly } from './latestOnly';
import { renderUncached } from './pipeline';
import { PARALLEL_CHARS, RenderClient } from './renderClient';
import type { RenderAnswer, RenderMessage, RenderRequest } from './renderProtocol';
import { packState, unpackState } from './stateTransfer';
import { pageAfter } from './testing';

/**
 * A worker running the real render session on this thread: messages cross as structured clones, one task
 * each way, as between threads. `handOver` can be made to answer nothing to hand over, and a new worker
 * to fail to start.
 */
class SessionWorker extends EventTarget {
  static started: SessionWorker[] = [];
  /** Every render message the workers were sent. */
  static posted: RenderMessage[] = [];
  /** Whether a new worker fails to start. */
  static refuseStart = false;
  session = new BlockSession();
  terminated = false;
  refuseHandOver = false;

  constructor() {
    super();
    if (SessionWorker.refuseStart) throw new Error('no threads left');
    SessionWorker.started.push(this);
  }

  postMessage(message: unknown) {
    const data = structuredClone(message) as RenderMessage | { kind: 'handOver' } | { kind: 'takeOver'; state: ArrayBuffer };
    if (!('kind' in data)) SessionWorker.posted.push(data);
    setTimeout(() => {
      if (this.terminated) return;
      if (!('kind' in data)) for (const answer of this.session.answer(this.session.take(data))) this.#reply(answer);
      else if (data.kind === 'handOver') {
        const state = this.refuseHandOver ? null : this.session.handOver();
        this.#reply({ kind: 'state', state: state && packState(state) });
      } else this.session.takeOver(unpackState(data.state));
    }, 0);
  }

  #reply(data: unknown) {
    const copy = structuredClone(data);
    setTimeout(() => !this.terminated && this.dispatchEvent(new MessageEvent('message', { data: copy })), 0);
  }

  terminate() {
    this.terminated = true;
  }
}

function queue(local?: () => (request: RenderRequest) => Promise<Iterable<RenderAnswer>>) {
  const answers: RenderAnswer[] = [];
  const latest = new LatestOnly<RenderRequest, RenderAnswer>({
    startWorker: () => new SessionWorker() as unknown as Worker,
    local:
      local ??
      (() => {
        throw new Error('the worker runs');
      }),
    isLast: (answer) => !answer.partial,
    restart: (request) => ({ ...request, fresh: true }),
    onAnswer: (answer) => answers.push(answer),
    tag: '[test]',
  });
  const send = (text: string, fresh: boolean) => latest.request({ seq: latest.nextSeq(), text, fresh });
  return { latest, answers, send };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 20));
/** Only the blocks whose HTML an answer carried: what the page had not been sent before. */
const newBlocks = (answer: RenderAnswer | undefined) => answer!.blocks.filter((b) => b.html !== undefined);

afterEach(() => {
  vi.unstubAllGlobals();
  SessionWorker.started = [];
  SessionWorker.posted = [];
  SessionWorker.refuseStart = false;
});

describe('letting the worker rest', () => {
  it('ends it once the render in flight is answered; the next request goes to a new worker that knows the page', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const { latest, answers, send } = queue();
    const text = makeCorpus(20_000, 2);
    send(text, true);
    // Asked while the first render is in flight: it waits for it.
    latest.rest();
    await vi.waitFor(() => expect(SessionWorker.started[0]!.terminated).toBe(true), { timeout: 20_000 });
    await settled();
    expect(SessionWorker.started).toHaveLength(1);
    expect(latest.inWorker).toBe(true);

    const edited = text.replace('\n\n', '\n\nOne more paragraph.\n\n');
    send(edited, false);
    await vi.waitFor(() => expect(answers.at(-1)?.seq).toBe(2), { timeout: 20_000 });
    expect(SessionWorker.started).toHaveLength(2);
    // The new worker sent only the new paragraph's HTML.
    expect(newBlocks(answers.at(-1))).toHaveLength(1);
    expect(pageAfter(answers)).toBe(renderUncached(edited));
    latest.close();
  }, 30_000);

  it('starts the new worker on a wake, before the request comes', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const { latest, answers, send } = queue();
    send('# One\n\nText.', true);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    latest.rest();
    await vi.waitFor(() => expect(SessionWorker.started[0]!.terminated).toBe(true));
    latest.wake();
    latest.wake();
    expect(SessionWorker.started).toHaveLength(2);
    send('# One\n\nText, longer.', false);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(SessionWorker.started).toHaveLength(2);
    expect(newBlocks(answers[1])).toHaveLength(1);
    latest.close();
  });

  it('keeps the worker when it has nothing to hand over or a wake came meanwhile, and lets none rest once closed', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const { latest, answers, send } = queue();
    send('# One\n\nText.', true);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    const worker = SessionWorker.started[0]!;
    worker.refuseHandOver = true;
    latest.rest();
    await settled();
    worker.refuseHandOver = false;
    latest.rest();
    latest.wake();
    await settled();
    send('# One\n\nText, longer.', false);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(SessionWorker.started).toHaveLength(1);
    expect(worker.terminated).toBe(false);

    latest.rest();
    latest.close();
    await settled();
    expect(SessionWorker.started).toHaveLength(1);
  });

  it('answers on this thread, afresh, when no new worker can start', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const local = () => {
      const session = new BlockSession();
      return async (request: RenderRequest) => session.answer(request);
    };
    const { latest, answers, send } = queue(local);
    send('# One\n\nText.', true);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    latest.rest();
    await vi.waitFor(() => expect(SessionWorker.started[0]!.terminated).toBe(true));
    SessionWorker.refuseStart = true;
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    send('# One\n\nText, longer.', false);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(answers[1]).toMatchObject({ seq: 2, fresh: true });
    expect(pageAfter(answers)).toBe(renderUncached('# One\n\nText, longer.'));
    expect(errors).toHaveBeenCalled();
    errors.mockRestore();
    latest.close();
  });
});

describe('the texts the render worker is sent', () => {
  it('go as edits of the last one, across a rest too, and the page ends as a render of the last text', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const answers: RenderAnswer[] = [];
    const client = new RenderClient((answer) => answers.push(answer));
    const answered = (seq: number) => vi.waitFor(() => expect(answers.at(-1)).toMatchObject({ seq, partial: false }), { timeout: 20_000 });
    // Large enough for the worker to rest once its fresh render has paused.
    let text = makeCorpus(PARALLEL_CHARS + 10_000, 6);
    const first = text.length;
    client.request(text, true);
    await answered(1);
    text = text.replace('\n\n', '\n\nTyped at the start.\n\n');
    client.request(text, false);
    await answered(2);
    await vi.waitFor(() => expect(SessionWorker.started[0]!.terminated).toBe(true), { timeout: 5_000 });
    expect(SessionWorker.started).toHaveLength(1);
    text = text.slice(0, 20_000) + ' and more' + text.slice(20_000);
    client.request(text, false);
    await answered(3);
    client.request('Everything new.', false);
    await answered(4);

    expect(SessionWorker.posted.map((m) => m.edit?.insert ?? m.text!.length)).toEqual([
      first,
      'Typed at the start.\n\n',
      ' and more',
      'Everything new.'.length,
    ]);
    expect(SessionWorker.started).toHaveLength(2);
    expect(pageAfter(answers)).toBe(renderUncached('Everything new.'));
    client.close();
  }, 30_000);

  it('cannot take an edit before a text, nor one that does not fit it', () => {
    const session = new BlockSession();
    expect(() => session.take({ seq: 1, fresh: true, edit: { at: 0, remove: 0, insert: 'x' } })).toThrow();
    expect(session.take({ seq: 2, fresh: true, text: 'abc' }).text).toBe('abc');
    expect(session.take({ seq: 3, fresh: false, edit: { at: 1, remove: 1, insert: 'B' } }).text).toBe('aBc');
    expect(() => session.take({ seq: 4, fresh: false, edit: { at: 2, remove: 5, insert: '' } })).toThrow(RangeError);
  });
});
