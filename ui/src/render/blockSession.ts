// The worker's side of the preview: renders texts block by block and answers, for each block, its HTML
// only when the page has not been sent that block before.
import { BlockRenderer, type SharedShape } from './blockRender';
import { splitBlocks } from './blocks';
import type { RenderAnswer, RenderRequest, ShapesMessage, ShapesRequest } from './renderProtocol';

/** A fresh text larger than this first gets its opening part rendered and sent on its own. */
export const OPENING_PART_CHARS = 16_000;

export class BlockSession {
  #renderer = new BlockRenderer();
  #sent = new Set<number>();
  #waiting: { request: RenderRequest; helpers: number; fresh: boolean } | null = null;

  /**
   * The answers to one request, in the order they are to be applied. A request with helpers gets its
   * opening part now and the whole once the helpers' shapes are in (`adopt`).
   */
  *answer(request: RenderRequest): Generator<RenderAnswer> {
    if (request.fresh) this.#sent = new Set();
    let fresh = request.fresh;
    if (request.fresh && request.text.length > OPENING_PART_CHARS * 2) {
      const opening = openingPart(request.text);
      if (opening !== null) {
        yield this.#answer(request.seq, opening, true, true);
        fresh = false;
      }
    }
    if (request.helpers) {
      this.#waiting = { request, helpers: request.helpers, fresh };
      return;
    }
    yield this.#answer(request.seq, request.text, false, fresh);
  }

  /** Takes one helper's shapes; after the last, answers the waiting request. */
  *adopt(message: ShapesMessage): Generator<RenderAnswer> {
    const waiting = this.#waiting;
    if (!waiting || waiting.request.seq !== message.seq) return;
    this.#renderer.adopt(message.shapes);
    if (--waiting.helpers > 0) return;
    this.#waiting = null;
    yield this.#answer(waiting.request.seq, waiting.request.text, false, waiting.fresh);
  }

  /** A helper's part of the work: the shapes of one part of the text. */
  shapesFor(request: ShapesRequest): SharedShape[] {
    return this.#renderer.shapesFor(request.text, request.part, request.parts);
  }

  #answer(seq: number, text: string, partial: boolean, fresh: boolean): RenderAnswer {
    const start = performance.now();
    const sent = this.#sent;
    const render = this.#renderer.render(text, (id) => sent.has(id));
    const blocks = render.blocks.map(({ id, line, relative }) => (relative === undefined ? { id, line } : { id, line, html: relative }));
    this.#sent = new Set(render.blocks.map((b) => b.id));
    return { seq, blocks, partial, fresh, failed: render.failed, ms: performance.now() - start };
  }
}

/** The text up to the first block boundary after the opening part's length; null when there is none. */
function openingPart(text: string): string | null {
  const blocks = splitBlocks(text);
  const lines = text.split('\n');
  let length = 0;
  for (let i = 0; i < blocks.length - 1; i++) {
    length += blocks[i]!.text.length;
    if (length >= OPENING_PART_CHARS) return lines.slice(0, blocks[i + 1]!.line - 1).join('\n');
  }
  return null;
}
