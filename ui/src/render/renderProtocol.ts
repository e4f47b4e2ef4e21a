// Messages between the preview and its render worker.
import type { SharedShape } from './blockRender';

/** Asks for the blocks of `text`. `fresh`: the page holds nothing yet, send every block's HTML. */
export interface RenderRequest {
  seq: number;
  text: string;
  fresh: boolean;
  /** How many helpers render parts of the text in parallel: their shapes arrive as `ShapesMessage`s. */
  helpers?: number;
}

/** Shapes a helper rendered, passed on to the render worker for request `seq`. */
export interface ShapesMessage {
  kind: 'shapes';
  seq: number;
  shapes: SharedShape[];
}

/** Asks a helper for the shapes of part `part` of `parts` of `text`. */
export interface ShapesRequest {
  kind: 'shapesFor';
  text: string;
  part: number;
  parts: number;
}

/** One block of an answer; `html` (with relative source lines) only when the page has not had this id. */
export interface BlockEntry {
  id: number;
  line: number;
  html?: string;
}

/**
 * The blocks of a text. A large fresh text is answered twice: first its opening part (`partial`), so that
 * what is in view shows soon, then the whole.
 */
export interface RenderAnswer {
  seq: number;
  blocks: BlockEntry[];
  partial: boolean;
  /** The first answer to a fresh request: the page drops what it shows before applying it. */
  fresh: boolean;
  failed: boolean;
  /** Milliseconds the worker spent on this answer. */
  ms: number;
}
