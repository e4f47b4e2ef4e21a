// Messages between the preview and its render worker, and between the render worker and its helpers.
import type { HelperShape, HelperStep, RendererState } from './blockRender';
import type { TextEdit } from './textEdit';

/** Asks for the blocks of `text`. `fresh`: the page holds nothing yet, send every block's HTML. */
export interface RenderRequest {
  seq: number;
  text: string;
  fresh: boolean;
  /** How many helper workers render parts of the text at once, for the render worker to put together. */
  helpers?: number;
}

/**
 * A request as it goes to the render worker: the text whole, or as an edit of the last text the worker
 * was sent, so that typing into a large text does not copy all of it to the worker for every key.
 */
export type RenderMessage = Omit<RenderRequest, 'text'> & ({ text: string; edit?: undefined } | { text?: undefined; edit: TextEdit });

/** What a helper made of part `part` of request `seq`, in its steps' order; none when it failed. */
export interface ShapesMessage {
  kind: 'shapes';
  seq: number;
  part: number;
  shapes: HelperShape[];
}

/** Asks a helper to render these steps; it answers their shapes, `{ shapes }`, and is done. */
export interface StepsRequest {
  kind: 'renderSteps';
  steps: HelperStep[];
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

/** What a render session knows: the page's block ids and the renderer's work stay valid in a new worker. */
export interface SessionState {
  renderer: RendererState;
  sent: Set<number>;
  /** The last text the worker was sent, the base of the next edit; left out when it is the renderer's last text. */
  lastText?: string | null;
}

/** Asks the render worker for what it knows (answered with a `StateMessage`), before it is replaced. */
export interface HandOverRequest {
  kind: 'handOver';
}

/** The render worker's answer to a `HandOverRequest`: its `SessionState` packed; null when it cannot hand over now. */
export interface StateMessage {
  kind: 'state';
  state: ArrayBuffer | null;
}

/** Tells a new render worker to go on from what the one it replaces knew. */
export interface TakeOverRequest {
  kind: 'takeOver';
  /** A `SessionState` packed (see `packState`). */
  state: ArrayBuffer;
}
