import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeCorpus } from '../../../tests/fixtures/preview/corpus.mjs';
import { BlockSession } from './blockSession';
import { LatestOnly } from './latestOnly';
import { shiftLines } from './lineMarks';
import { renderUncached } from './pipeline';
import type { RenderAnswer, RenderRequest } from './renderProtocol';

/**
 * A worker running the real render session on this thread: messages cross as structured clones, one task
 * each way, as between threads. `handOver` can be made to answer nothing to hand over.
 */
class SessionWorker extends EventTarget {
  static started: SessionWorker[] = [];
  session = new BlockSession();
  terminated = false;
  refuseHandOver = false;

  constructor() {
    super();
    SessionWorker.started.push(this);
  }

  postMessage(message: unknown) {
    const data = structuredClone(message) as RenderRequest | { kind: 'handOver' } | { kind: 'takeOver'; state: never };
    setTimeout(() => {
      if (this.terminated) return;
      if (!('kind' in data)) for (const answer of this.session.answer(data)) this.#reply(answer);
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

/** The page after the answers, keeping the blocks it was sent, as the preview does. */
function pageAfter(answers: RenderAnswer[]): string {
  const known = new Map<number, string>();
  let html = '';
  for (const answer of answers) {
    for (const block of answer.blocks) if (block.html !== undefined) known.set(block.id, block.html);
    html = answer.blocks.map((b) => shiftLines(known.get(b.id)!, b.line)).join('\n');
  }
  return html;
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('renewing the worker', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    SessionWorker.started = [];
  });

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
