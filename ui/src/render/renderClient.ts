// The preview's texts to the render worker, the latest only.
import { LatestOnly } from './latestOnly';
import type { RenderAnswer, RenderRequest } from './renderProtocol';

export class RenderClient {
  #queue: LatestOnly<RenderRequest, RenderAnswer>;

  constructor(onAnswer: (answer: RenderAnswer) => void) {
    this.#queue = new LatestOnly<RenderRequest, RenderAnswer>({
      startWorker: () => new Worker(new URL('./preview.worker.ts', import.meta.url), { type: 'module', name: 'preview-render' }),
      // The pipeline's code stays out of the page's own bundle unless the worker cannot run.
      local: () => {
        const session = import('./blockSession').then((module) => new module.BlockSession());
        return async (request) => (await session).answer(request);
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
