// Sends the preview's texts to the render worker: one render in flight, and of the texts that arrive
// meanwhile only the latest waits. Where no worker can run, the same session renders on this thread.
import { BlockSession } from './blockSession';
import type { RenderAnswer, RenderRequest } from './renderProtocol';

export type AnswerHandler = (answer: RenderAnswer) => void;

interface Channel {
  send(request: RenderRequest): void;
  close(): void;
}

function workerChannel(onAnswer: AnswerHandler, onFailure: () => void): Channel | null {
  if (typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./preview.worker.ts', import.meta.url), { type: 'module', name: 'preview-render' });
  } catch (error) {
    console.error('[preview] 渲染线程无法启动，改在界面线程渲染', error);
    return null;
  }
  worker.addEventListener('message', (event: MessageEvent<RenderAnswer>) => onAnswer(event.data));
  worker.addEventListener('error', (event) => {
    console.error('[preview] 渲染线程出错，改在界面线程渲染', event.message);
    onFailure();
  });
  return { send: (request) => worker.postMessage(request), close: () => worker.terminate() };
}

function localChannel(onAnswer: AnswerHandler): Channel {
  const session = new BlockSession();
  let closed = false;
  return {
    send(request) {
      const answers = session.answer(request);
      const next = () => {
        if (closed) return;
        const step = answers.next();
        if (step.done) return;
        onAnswer(step.value);
        setTimeout(next, 0);
      };
      setTimeout(next, 0);
    },
    close: () => (closed = true),
  };
}

export class RenderClient {
  #channel: Channel;
  #seq = 0;
  #inFlight: RenderRequest | null = null;
  #waiting: RenderRequest | null = null;
  #onAnswer: AnswerHandler;

  constructor(onAnswer: AnswerHandler) {
    this.#onAnswer = onAnswer;
    const receive = (answer: RenderAnswer) => this.#receive(answer);
    this.#channel =
      workerChannel(receive, () => {
        // A worker that failed (its code could not load) is replaced by the local session; what was in
        // flight is asked again, from scratch.
        // Its block ids mean nothing to the new session, so the next render starts the page afresh.
        this.#channel.close();
        this.#channel = localChannel(receive);
        const retry = this.#waiting ?? this.#inFlight;
        this.#inFlight = null;
        this.#waiting = retry ? { ...retry, seq: ++this.#seq, fresh: true } : null;
        this.#pump();
      }) ?? localChannel(receive);
  }

  /** Renders `text` once the render in flight is done; replaces any text still waiting. */
  request(text: string, fresh: boolean) {
    // A waiting fresh request stays fresh even when a later text replaces it.
    const wasFresh = this.#waiting?.fresh ?? false;
    this.#waiting = { seq: ++this.#seq, text, fresh: fresh || wasFresh };
    this.#pump();
  }

  #pump() {
    if (this.#inFlight || !this.#waiting) return;
    this.#inFlight = this.#waiting;
    this.#waiting = null;
    this.#channel.send(this.#inFlight);
  }

  #receive(answer: RenderAnswer) {
    if (!this.#inFlight || answer.seq !== this.#inFlight.seq) return;
    this.#onAnswer(answer);
    if (!answer.partial) {
      this.#inFlight = null;
      this.#pump();
    }
  }

  close() {
    this.#channel.close();
  }
}
