// The preview's texts to the render worker, the latest only.
import { BlockSession } from './blockSession';
import { LatestOnly } from './latestOnly';
import type { RenderAnswer, RenderRequest } from './renderProtocol';

export class RenderClient {
  #queue: LatestOnly<RenderRequest, RenderAnswer>;

  constructor(onAnswer: (answer: RenderAnswer) => void) {
    this.#queue = new LatestOnly<RenderRequest, RenderAnswer>({
      startWorker: () => new Worker(new URL('./preview.worker.ts', import.meta.url), { type: 'module', name: 'preview-render' }),
      local: () => {
        const session = new BlockSession();
        return (request) => session.answer(request);
      },
      isLast: (answer) => !answer.partial,
      // The new session's block ids mean nothing to the page: start the page afresh.
      restart: (request) => ({ ...request, fresh: true }),
      onAnswer,
      tag: '[preview]',
    });
  }

  /** Renders `text` after the render in flight; a waiting fresh request stays fresh. */
  request(text: string, fresh: boolean) {
    const carried = this.#queue.waiting?.fresh ?? false;
    this.#queue.request({ seq: this.#queue.nextSeq(), text, fresh: fresh || carried });
  }

  close() {
    this.#queue.close();
  }
}
