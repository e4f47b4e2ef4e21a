// The worker's side of the preview: renders texts block by block and answers, for each block, its HTML
// only when the page has not been sent that block before.
import { BlockRenderer, type HelperShape, type HelperStep, type HelperWork } from './blockRender';
import { splitBlocks } from './blocks';
import type { RenderAnswer, RenderMessage, RenderRequest, SessionState, ShapesMessage } from './renderProtocol';
import { applyEdit } from './textEdit';

/** A fresh text larger than this first gets its opening part rendered and sent on its own. */
export const OPENING_PART_CHARS = 16_000;
/**
 * Text a helper renders at most: it ends after its part, and a new one takes the next, so that no worker's
 * heap grows with the whole of a very large text.
 */
export const HELPER_PART_CHARS = 1_000_000;

export class BlockSession {
  #renderer = new BlockRenderer();
  #sent = new Set<number>();
  /** The last text a message brought (see `take`). */
  #lastText: string | null = null;
  /** A request whose whole answer waits for its parts, and the parts still to come. */
  #waiting: { request: RenderRequest; parts: Set<number>; fresh: boolean } | null = null;

  /**
   * The answers to one request, in the order they are to be applied. A request with helpers gets its
   * opening part now and the whole once `startHelpers` had every part of the text rendered: the parts'
   * shapes come back through `adopt`. Without `startHelpers` the session renders the text itself.
   */
  *answer(request: RenderRequest, startHelpers?: (seq: number, work: HelperWork[], helpers: number) => void): Generator<RenderAnswer> {
    if (request.fresh) this.#sent = new Set();
    let fresh = request.fresh;
    if (request.fresh && request.text.length > OPENING_PART_CHARS * 2) {
      const opening = openingPart(request.text);
      if (opening !== null) {
        yield this.#answer(request.seq, opening, true, true);
        fresh = false;
      }
    }
    if (request.helpers && startHelpers) {
      const parts = Math.max(request.helpers, Math.ceil(request.text.length / HELPER_PART_CHARS));
      const work = this.#renderer.planParts(request.text, parts);
      if (work.length > 0) {
        this.#waiting = { request, parts: new Set(work.map((w) => w.part)), fresh };
        startHelpers(request.seq, work, request.helpers);
        return;
      }
    }
    yield this.#answer(request.seq, request.text, false, fresh);
  }

  /** Takes one part's shapes (none when its helper failed); answers the request once every part is in. */
  *adopt(message: ShapesMessage): Generator<RenderAnswer> {
    const waiting = this.#waiting;
    if (waiting?.request.seq !== message.seq || !waiting.parts.delete(message.part)) return;
    this.#renderer.adoptPart(message.part, message.shapes);
    if (waiting.parts.size > 0) return;
    this.#waiting = null;
    yield this.#answer(waiting.request.seq, waiting.request.text, false, waiting.fresh);
  }

  /** A helper's part of the work. */
  renderSteps(steps: HelperStep[]): HelperShape[] {
    return this.#renderer.renderSteps(steps);
  }

  /** The request a message to the worker makes: its text, or the last text with its edit made. */
  take(message: RenderMessage): RenderRequest {
    const { text, edit, ...rest } = message;
    let whole: string;
    if (edit === undefined) whole = text;
    else if (this.#lastText === null) throw new Error('收到对上一份文本的修改，但还没有收到过文本');
    else whole = applyEdit(this.#lastText, edit);
    this.#lastText = whole;
    return { ...rest, text: whole };
  }

  /** What this session knows, for a session in a new worker to go on from; none while helpers are awaited. */
  handOver(): SessionState | null {
    if (this.#waiting) return null;
    const renderer = this.#renderer.handOver();
    // Most often the same text: it need not cross twice.
    return renderer.prevText === this.#lastText ? { renderer, sent: this.#sent } : { renderer, sent: this.#sent, lastText: this.#lastText };
  }

  /** Goes on from what another session knew; this one must not have answered yet. */
  takeOver(state: SessionState) {
    this.#renderer.takeOver(state.renderer);
    this.#sent = state.sent;
    this.#lastText = state.lastText === undefined ? state.renderer.prevText : state.lastText;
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

/**
 * The text up to the first block boundary after the opening part's length, without the line break before
 * the next block; null when there is none.
 */
function openingPart(text: string): string | null {
  const blocks = splitBlocks(text);
  let length = 0;
  for (let i = 0; i < blocks.length - 1; i++) {
    length += blocks[i]!.text.length;
    // A block starts a line, so the character before it is that line break.
    if (length >= OPENING_PART_CHARS) return text.slice(0, blocks[i + 1]!.offset - 1);
  }
  return null;
}
