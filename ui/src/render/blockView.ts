// The preview page as a row of rendered blocks. A new answer replaces only the blocks that changed; blocks
// that stayed but moved get their source lines renumbered in place. Large changes go in in slices, so
// that the page never holds up typing for long.
import { shiftLines } from './lineMarks';
import type { BlockEntry, RenderAnswer } from './renderProtocol';

interface ShownBlock {
  id: number;
  line: number;
  nodes: ChildNode[];
}

/** HTML put into the page per slice before giving the thread back. */
const SLICE_CHARS = 120_000;
const SEPARATOR = 'zuvra-block';

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export interface BlockViewHooks {
  /** Decorates new blocks before they enter the page. */
  prepare(fragment: DocumentFragment): void;
}

export class BlockView {
  #page: HTMLElement;
  #hooks: BlockViewHooks;
  #shown: ShownBlock[] = [];
  #html = new Map<number, string>();
  #queue: Promise<void> = Promise.resolve();
  #disposed = false;

  constructor(page: HTMLElement, hooks: BlockViewHooks) {
    this.#page = page;
    this.#hooks = hooks;
  }

  /**
   * Applies `answer` after the answers before it. Resolves false when the answer names a block the page
   * never had (it was meant for an earlier page): the page then needs a fresh render.
   */
  apply(answer: RenderAnswer): Promise<boolean> {
    const done = this.#queue.then(() => (this.#disposed ? true : this.#apply(answer)));
    this.#queue = done.then(
      () => undefined,
      () => undefined,
    );
    return done;
  }

  dispose() {
    this.#disposed = true;
  }

  async #apply(answer: RenderAnswer): Promise<boolean> {
    if (answer.fresh) {
      this.#page.replaceChildren();
      this.#shown = [];
      this.#html.clear();
    }
    const html = new Map<number, string>();
    for (const entry of answer.blocks) {
      const known = entry.html ?? this.#html.get(entry.id);
      if (known === undefined) return false;
      html.set(entry.id, known);
    }
    const old = this.#shown;
    const next = answer.blocks;
    let head = 0;
    while (head < old.length && head < next.length && old[head]!.id === next[head]!.id) head++;
    let tail = 0;
    while (
      tail < old.length - head &&
      tail < next.length - head &&
      old[old.length - 1 - tail]!.id === next[next.length - 1 - tail]!.id
    )
      tail++;

    const kept = (from: number, to: number, offset: number): ShownBlock[] =>
      old.slice(from, to).map((shown, i) => {
        const line = next[from + offset + i]!.line;
        if (line !== shown.line) renumber(shown.nodes, line - shown.line);
        return { ...shown, line };
      });
    const before = kept(0, head, 0);
    const after = kept(old.length - tail, old.length, next.length - old.length);

    for (const shown of old.slice(head, old.length - tail)) for (const node of shown.nodes) node.remove();
    const anchor = after[0]?.nodes[0] ?? null;
    const middle: ShownBlock[] = [];
    const incoming = next.slice(head, next.length - tail);
    for (let start = 0; start < incoming.length; ) {
      let size = 0;
      let end = start;
      while (end < incoming.length && (end === start || size < SLICE_CHARS)) size += html.get(incoming[end++]!.id)!.length;
      middle.push(...this.#insert(incoming.slice(start, end), html, anchor));
      start = end;
      if (start < incoming.length) {
        await nextTask();
        if (this.#disposed) return true;
      }
    }
    this.#shown = [...before, ...middle, ...after];
    this.#html = html;
    return true;
  }

  #insert(entries: BlockEntry[], html: Map<number, string>, anchor: ChildNode | null): ShownBlock[] {
    const template = this.#page.ownerDocument.createElement('template');
    template.innerHTML = entries.map((e) => shiftLines(html.get(e.id)!, e.line)).join(`<!--${SEPARATOR}-->`);
    const fragment = template.content;
    this.#hooks.prepare(fragment);
    const shown: ShownBlock[] = entries.map((e) => ({ id: e.id, line: e.line, nodes: [] }));
    let index = 0;
    for (const node of Array.from(fragment.childNodes)) {
      if (node.nodeType === Node.COMMENT_NODE && (node as Comment).data === SEPARATOR) {
        node.remove();
        index++;
      } else {
        shown[index]!.nodes.push(node);
      }
    }
    this.#page.insertBefore(fragment, anchor);
    return shown;
  }
}

/** Adds `delta` to every source line in `nodes`. */
function renumber(nodes: ChildNode[], delta: number) {
  for (const node of nodes) {
    if (!(node instanceof Element)) continue;
    const own = node.getAttribute('data-source-line');
    if (own !== null) node.setAttribute('data-source-line', String(Number(own) + delta));
    for (const element of node.querySelectorAll('[data-source-line]')) {
      element.setAttribute('data-source-line', String(Number(element.getAttribute('data-source-line')) + delta));
    }
  }
}
