// The preview's texts to the render worker, the latest only. A large text the page shows afresh is
// rendered in parts side by side, by the render worker and the helper workers it starts.
import { LatestOnly } from './latestOnly';
import type { RenderAnswer, RenderMessage, RenderRequest } from './renderProtocol';
import { editBetween } from './textEdit';

/** Texts from this size on are rendered in parallel when the page shows them afresh. */
export const PARALLEL_CHARS = 200_000;
// Each helper holds the pipeline and its part's trees while it renders: more of them make the first whole
// render of a very large text quicker but the memory it takes meanwhile larger.
const MAX_HELPERS = 2;
/**
 * Rendering a large text leaves the render worker's heap far larger than what it goes on knowing, and an
 * idle worker still holds its own copy of the pipeline. Once the renders of a text from `PARALLEL_CHARS` on
 * have paused, `REST_AFTER_MS` after a fresh render and `IDLE_REST_MS` after any other (the pauses of
 * typing are not worth the hand-over), the worker rests (see `LatestOnly`) until the next edit wakes it.
 */
const REST_AFTER_MS = 1500;
const IDLE_REST_MS = 10_000;

const startRenderWorker = (name: string) =>
  new Worker(new URL('./preview.worker.ts', import.meta.url), { type: 'module', name });

function helperCount(): number {
  const cores = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency || 1 : 1;
  return Math.max(0, Math.min(MAX_HELPERS, cores - 2));
}

export class RenderClient {
  #queue: LatestOnly<RenderRequest, RenderAnswer>;
  #lastLength = 0;
  /** The text last sent to the worker, which the next is sent as an edit of. */
  #sentText: string | null = null;
  #restTimer: ReturnType<typeof setTimeout> | undefined;
  /** Whether the worker rendered afresh since it last rested. */
  #freshSinceRest = false;

  constructor(onAnswer: (answer: RenderAnswer) => void) {
    this.#queue = new LatestOnly<RenderRequest, RenderAnswer>({
      startWorker: () => startRenderWorker('preview-render'),
      // The pipeline's code stays out of the page's own bundle unless the worker cannot run.
      local: () => {
        const session = import('./blockSession').then((module) => new module.BlockSession());
        return async (request) => (await session).answer(request);
      },
      isLast: (answer) => !answer.partial,
      // The new session's block ids mean nothing to the page: start the page afresh.
      restart: (request) => ({ ...request, fresh: true, helpers: 0 }),
      onAnswer: (answer) => {
        onAnswer(answer);
        if (answer.fresh) this.#freshSinceRest = true;
        if (!answer.partial && this.#lastLength >= PARALLEL_CHARS) {
          clearTimeout(this.#restTimer);
          this.#restTimer = setTimeout(() => this.#rest(), this.#freshSinceRest ? REST_AFTER_MS : IDLE_REST_MS);
        }
      },
      encode: (request) => this.#encode(request),
      tag: '[preview]',
    });
  }

  /** Renders `text` after the render in flight; a waiting fresh request stays fresh. */
  request(text: string, fresh: boolean) {
    clearTimeout(this.#restTimer);
    this.#lastLength = text.length;
    const carried = this.#queue.waiting?.fresh ?? false;
    const isFresh = fresh || carried;
    const helpers = isFresh && text.length >= PARALLEL_CHARS && this.#queue.inWorker ? helperCount() : 0;
    this.#queue.request({ seq: this.#queue.nextSeq(), text, fresh: isFresh, helpers });
  }

  #encode(request: RenderRequest): RenderMessage {
    const previous = this.#sentText;
    this.#sentText = request.text;
    if (previous === null) return request;
    const edit = editBetween(previous, request.text);
    // Most of the text new: it goes whole.
    if (edit.insert.length > request.text.length / 2) return request;
    const { text: _sent, ...rest } = request;
    return { ...rest, edit };
  }

  /** A text is coming: a resting worker starts now, while the render delay runs. */
  wake() {
    clearTimeout(this.#restTimer);
    this.#queue.wake();
  }

  #rest() {
    this.#freshSinceRest = false;
    this.#queue.rest();
  }

  close() {
    clearTimeout(this.#restTimer);
    this.#queue.close();
  }
}
