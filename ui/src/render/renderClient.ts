// The preview's texts to the render worker, the latest only. A large text the page shows afresh is
// rendered in parts by helper workers side by side; the render worker then puts their blocks together.
import { LatestOnly } from './latestOnly';
import type { RenderAnswer, RenderRequest, ShapesMessage } from './renderProtocol';

/** Texts from this size on are rendered in parallel when the page shows them afresh. */
export const PARALLEL_CHARS = 200_000;
// Each helper holds the pipeline and its part's trees while it renders: more of them make the first whole
// render of a very large text quicker but the memory it takes meanwhile larger.
const MAX_HELPERS = 2;

const startRenderWorker = (name: string) =>
  new Worker(new URL('./preview.worker.ts', import.meta.url), { type: 'module', name });

function helperCount(): number {
  const cores = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency || 1 : 1;
  return Math.max(0, Math.min(MAX_HELPERS, cores - 2));
}

export class RenderClient {
  #queue: LatestOnly<RenderRequest, RenderAnswer>;

  constructor(onAnswer: (answer: RenderAnswer) => void) {
    this.#queue = new LatestOnly<RenderRequest, RenderAnswer>({
      startWorker: () => startRenderWorker('preview-render'),
      // The pipeline's code stays out of the page's own bundle unless the worker cannot run.
      local: () => {
        const session = import('./blockSession').then((module) => new module.BlockSession());
        return async (request) => (await session).answer({ ...request, helpers: 0 });
      },
      isLast: (answer) => !answer.partial,
      // The new session's block ids mean nothing to the page: start the page afresh.
      restart: (request) => ({ ...request, fresh: true, helpers: 0 }),
      onAnswer,
      onSend: (request) => {
        if (request.helpers) this.#startHelpers(request);
      },
      tag: '[preview]',
    });
  }

  /** Renders `text` after the render in flight; a waiting fresh request stays fresh. */
  request(text: string, fresh: boolean) {
    const carried = this.#queue.waiting?.fresh ?? false;
    const isFresh = fresh || carried;
    const helpers = isFresh && text.length >= PARALLEL_CHARS && this.#queue.inWorker ? helperCount() : 0;
    this.#queue.request({ seq: this.#queue.nextSeq(), text, fresh: isFresh, helpers: helpers >= 2 ? helpers : 0 });
  }

  /** Each helper renders its part and hands the shapes on; a helper that fails hands on none. */
  #startHelpers(request: RenderRequest) {
    for (let part = 0; part < request.helpers!; part++) {
      const pass = (shapes: ShapesMessage['shapes']) => {
        this.#queue.post({ kind: 'shapes', seq: request.seq, shapes } satisfies ShapesMessage);
      };
      let helper: Worker;
      try {
        helper = startRenderWorker(`preview-helper-${part}`);
      } catch (error) {
        console.error('[preview] 辅助渲染线程无法启动', error);
        pass([]);
        continue;
      }
      helper.addEventListener('message', (event: MessageEvent<{ shapes: ShapesMessage['shapes'] }>) => {
        pass(event.data.shapes);
        helper.terminate();
      });
      helper.addEventListener('error', (event) => {
        console.error('[preview] 辅助渲染线程出错', event.message);
        pass([]);
        helper.terminate();
      });
      helper.postMessage({ kind: 'shapesFor', text: request.text, part, parts: request.helpers! });
    }
  }

  close() {
    this.#queue.close();
  }
}
