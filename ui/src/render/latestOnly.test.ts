import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { BlockSession } from './blockSession';
import { LatestOnly } from './latestOnly';
import { renderUncached } from './pipeline';
import { PARALLEL_CHARS, RenderClient } from './renderClient';
import type { RenderAnswer, RenderMessage, RenderRequest } from './renderProtocol';
import { pageAfter } from './testing';

/**
 * A worker running the real render session on this thread: messages cross as structured clones, one task
 * each way, as between threads. `handOver` can be made to answer nothing to hand over.
 */
class SessionWorker extends EventTarget {
  static started: SessionWorker[] = [];
  /** Every render message the workers were sent. */
  static posted: RenderMessage[] = [];
  session = new BlockSession();
  terminated = false;
  refuseHandOver = false;

  constructor() {
    super();
    SessionWorker.started.push(this);
  }

  postMessage(message: unknown) {
    const data = structuredClone(message) as RenderMessage | { kind: 'handOver' } | { kind: 'takeOver'; state: never };
    if (!('kind' in data)) SessionWorker.posted.push(data);
    setTimeout(() => {
      if (this.terminated) return;
      if (!('kind' in data)) for (const answer of this.session.answer(this.session.take(data))) this.#reply(answer);
      else if (data.kind === 'handOver') this.#reply({ kind: 'state', state: this.refuseHandOver ? null : this.session.handOver() });
      else this.session.takeOver(data.state);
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

function queue() {
  const answers: RenderAnswer[] = [];
  const latest = new LatestOnly<RenderRequest, RenderAnswer>({
    startWorker: () => new SessionWorker() as unknown as Worker,
    local: () => {
      throw new Error('the worker runs');
    },
    isLast: (answer) => !answer.partial,
    restart: (request) => ({ ...request, fresh: true }),
    onAnswer: (answer) => answers.push(answer),
    tag: '[test]',
  });
  const send = (text: string, fresh: boolean) => latest.request({ seq: latest.nextSeq(), text, fresh });
  return { latest, answers, send };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 20));

afterEach(() => {
  vi.unstubAllGlobals();
  SessionWorker.started = [];
  SessionWorker.posted = [];
});

describe('renewing the worker', () => {
  it('goes on in a new worker that knows the blocks the page holds, once the render in flight is answered', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const { latest, answers, send } = queue();
    const text = makeCorpus(20_000, 2);
    send(text, true);
    // Asked while the first render is in flight: it waits for it.
    latest.renew();
    const edited = text.replace('\n\n', '\n\nOne more paragraph.\n\n');
    send(edited, false);
    await vi.waitFor(() => expect(answers.at(-1)?.seq).toBe(2), { timeout: 20_000 });
    await settled();

    expect(SessionWorker.started).toHaveLength(2);
    expect(SessionWorker.started[0]!.terminated).toBe(true);
    // The second render came from the new worker, and sent only the new paragraph's HTML.
    expect(answers.at(-1)!.blocks.filter((b) => b.html !== undefined)).toHaveLength(1);
    expect(pageAfter(answers)).toBe(renderUncached(edited));
    latest.close();
  }, 30_000);

  it('keeps the old worker when it has nothing to hand over, and starts none once closed', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const { latest, answers, send } = queue();
    send('# One\n\nText.', true);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    SessionWorker.started[0]!.refuseHandOver = true;
    latest.renew();
    await settled();
    expect(SessionWorker.started).toHaveLength(1);
    send('# One\n\nText, longer.', false);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(SessionWorker.started[0]!.terminated).toBe(false);

    SessionWorker.started[0]!.refuseHandOver = false;
    latest.renew();
    latest.close();
    await settled();
    expect(SessionWorker.started).toHaveLength(1);
  });
});

describe('the texts the render worker is sent', () => {
  it('go as edits of the last one, across a renewal too, and the page ends as a render of the last text', async () => {
    vi.stubGlobal('Worker', SessionWorker);
    const answers: RenderAnswer[] = [];
    const client = new RenderClient((answer) => answers.push(answer));
    const answered = (seq: number) => vi.waitFor(() => expect(answers.at(-1)).toMatchObject({ seq, partial: false }), { timeout: 20_000 });
    // Large enough for the worker to be renewed once its fresh render has rested.
    let text = makeCorpus(PARALLEL_CHARS + 10_000, 6);
    const first = text.length;
    client.request(text, true);
    await answered(1);
    text = text.replace('\n\n', '\n\nTyped at the start.\n\n');
    client.request(text, false);
    await answered(2);
    await vi.waitFor(() => expect(SessionWorker.started).toHaveLength(2), { timeout: 5_000 });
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
    expect(SessionWorker.started[0]!.terminated).toBe(true);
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
