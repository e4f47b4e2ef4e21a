// Messages between the preview and its render worker.

/** Asks for the blocks of `text`. `fresh`: the page holds nothing yet, send every block's HTML. */
export interface RenderRequest {
  seq: number;
  text: string;
  fresh: boolean;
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
