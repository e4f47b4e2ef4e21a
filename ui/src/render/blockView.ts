// The preview page as a row of rendered blocks, of which only those near the view are in the page: the
// blocks are kept as HTML and put into the page in groups, a few screens around what is shown; every other
// group stands as an empty spacer of its measured (or, before it was ever shown, estimated) height, which
// carries the source line of its first block so that scrolling in step and jumps still find their place.
// A new answer replaces only the blocks that changed; blocks that stayed keep their elements and only get
// their source lines renumbered.
import { shiftLines } from './lineMarks';
import type { RenderAnswer } from './renderProtocol';

interface PageBlock {
  id: number;
  line: number;
}

interface Group {
  /** Index of the group's first block and the index after its last. */
  from: number;
  to: number;
  /** Tells groups of the same blocks apart, for their measured heights. */
  key: string;
  /** The blocks' HTML length, for an estimate of its height. */
  chars: number;
  el: HTMLElement;
  /** The elements of each of its blocks while the group is shown; empty while it is left out. */
  parts: ShownNodes[];
}

interface ShownNodes {
  line: number;
  nodes: ChildNode[];
}

/** HTML put into one group; a group is shown or left out as a whole. */
const GROUP_CHARS = 16_000;
/** How far beyond the visible part, in visible heights above and below, groups are shown. */
const SHOWN_SCREENS = 1.5;
/** Pixels per character of HTML, until groups have been measured. */
const FIRST_PX_PER_CHAR = 0.05;
const MIN_GROUP_PX = 24;
const SEPARATOR = 'zuvra-block';

export interface BlockViewHooks {
  /** Decorates new blocks before they enter the page. */
  prepare(fragment: DocumentFragment): void;
  /** Called after blocks entered the page. */
  shown?(): void;
}

const views = new WeakMap<Element, BlockView>();

/** Puts the blocks around source line `line` of the preview in `scroller` into its page. */
export function revealSourceLine(scroller: Element, line: number) {
  views.get(scroller)?.revealLine(line);
}

export class BlockView {
  #page: HTMLElement;
  #scroller: HTMLElement;
  #hooks: BlockViewHooks;
  #blocks: PageBlock[] = [];
  #html = new Map<number, string>();
  #groups: Group[] = [];
  /** Elements of the blocks of the last page, by id in page order, to be put back where they stay. */
  #reusable = new Map<number, ShownNodes[]>();
  #heights = new Map<string, number>();
  #measuredPx = 0;
  #measuredChars = 0;
  #queue: Promise<void> = Promise.resolve();
  #frame = 0;
  #disposed = false;
  #onScroll = () => this.#schedule();
  #onCopy = (event: ClipboardEvent) => this.#copy(event);
  #onClick = (event: MouseEvent) => this.#followFragment(event);
  #resize: ResizeObserver | null;

  constructor(page: HTMLElement, scroller: HTMLElement, hooks: BlockViewHooks) {
    this.#page = page;
    this.#scroller = scroller;
    this.#hooks = hooks;
    views.set(scroller, this);
    scroller.addEventListener('scroll', this.#onScroll, { passive: true });
    scroller.addEventListener('copy', this.#onCopy);
    // Before the links' own handling, so that a heading outside the shown groups is in the page to go to.
    scroller.addEventListener('click', this.#onClick, true);
    this.#resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(this.#onScroll);
    this.#resize?.observe(scroller);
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
    if (this.#frame) cancelAnimationFrame(this.#frame);
    if (views.get(this.#scroller) === this) views.delete(this.#scroller);
    this.#scroller.removeEventListener('scroll', this.#onScroll);
    this.#scroller.removeEventListener('copy', this.#onCopy);
    this.#scroller.removeEventListener('click', this.#onClick, true);
    this.#resize?.disconnect();
  }

  /** Shows the group holding source line `line`, and those around it, at once. */
  revealLine(line: number) {
    let index = -1;
    for (let i = 0; i < this.#blocks.length && this.#blocks[i]!.line <= line; i++) index = i;
    const group = this.#groups.find((g) => g.from <= Math.max(0, index) && Math.max(0, index) < g.to);
    if (!group || group.parts.length > 0) return;
    this.#scroller.scrollTop = group.el.offsetTop;
    this.#layout();
  }

  #apply(answer: RenderAnswer): boolean {
    if (answer.fresh) {
      this.#html.clear();
      this.#heights.clear();
    }
    const html = new Map<number, string>();
    for (const entry of answer.blocks) {
      const known = entry.html ?? this.#html.get(entry.id);
      if (known === undefined) return false;
      html.set(entry.id, known);
    }
    const blocks = answer.blocks.map(({ id, line }) => ({ id, line }));
    const old = answer.fresh ? [] : this.#blocks;
    // An edit changes a run of blocks: the groups before and after it stay in the page as they are. Those
    // that end or start right at the change are made again with it, so that blocks typed at the end of a
    // group join it rather than making groups of their own.
    let same = 0;
    while (same < old.length && same < blocks.length && old[same]!.id === blocks[same]!.id) same++;
    let sameEnd = 0;
    const most = Math.min(old.length, blocks.length) - same;
    while (sameEnd < most && old[old.length - 1 - sameEnd]!.id === blocks[blocks.length - 1 - sameEnd]!.id) sameEnd++;
    if (!answer.fresh && this.#patchGroup(html, blocks, same, sameEnd)) return true;
    const oldGroups = answer.fresh ? [] : this.#groups;
    const head = oldGroups.filter((g) => g.to < same);
    const tail = oldGroups.filter((g) => g.from > old.length - sameEnd && g.from >= (head[head.length - 1]?.to ?? 0));
    const replaced = oldGroups.filter((g) => !head.includes(g) && !tail.includes(g));

    // The elements of the blocks shown in the groups that go wait to be put back where the same blocks stay.
    this.#reusable = new Map();
    for (const group of replaced) {
      group.parts.forEach((part, i) => {
        const id = old[group.from + i]!.id;
        if (!html.has(id)) return;
        const list = this.#reusable.get(id) ?? [];
        list.push(part);
        this.#reusable.set(id, list);
      });
    }
    this.#html = html;
    this.#blocks = blocks;
    const moved = blocks.length - old.length;
    for (const group of tail) {
      group.from += moved;
      group.to += moved;
    }
    for (const group of [...head, ...tail]) this.#renumberGroup(group);
    const from = head.length > 0 ? head[head.length - 1]!.to : 0;
    const to = tail.length > 0 ? tail[0]!.from : blocks.length;
    const made = this.#makeGroups(from, to);
    this.#groups = [...head, ...made, ...tail];
    if (answer.fresh) {
      this.#page.replaceChildren(...made.map((g) => g.el));
    } else {
      for (const group of replaced) group.el.remove();
      const before = tail[0]?.el ?? null;
      for (const group of made) this.#page.insertBefore(group.el, before);
    }
    // Heights of groups that are gone would only pile up while typing.
    const keys = new Set(this.#groups.map((g) => g.key));
    for (const key of this.#heights.keys()) if (!keys.has(key)) this.#heights.delete(key);
    this.#layout();
    this.#reusable.clear();
    return true;
  }

  /**
   * An edit within one group's blocks (as typing makes): only the changed blocks' elements are replaced,
   * in the group's own element, so that the rest of the page keeps its layout. False when the change
   * reaches over more than one group or empties it.
   */
  #patchGroup(html: Map<number, string>, blocks: PageBlock[], same: number, sameEnd: number): boolean {
    const old = this.#blocks;
    const oldEnd = old.length - sameEnd;
    const group = this.#groups.find((g) => g.from <= same && same < g.to);
    const moved = blocks.length - old.length;
    // A group whose every block goes is made again with its neighbours.
    if (!group || oldEnd > group.to || group.to + moved <= group.from) return false;
    const newEnd = blocks.length - sameEnd;
    this.#html = html;
    this.#blocks = blocks;
    const shown = group.parts.length > 0;
    if (shown) {
      const made = this.#make(blocks.slice(same, newEnd));
      const gone = group.parts.splice(same - group.from, oldEnd - same, ...made);
      const next = group.parts[same - group.from + made.length]?.nodes[0] ?? null;
      for (const part of gone) for (const node of part.nodes) node.remove();
      for (const part of made) for (const node of part.nodes) group.el.insertBefore(node, next);
    }
    const measured = this.#heights.get(group.key);
    this.#heights.delete(group.key);
    group.to += moved;
    const ids = blocks.slice(group.from, group.to).map((b) => b.id);
    group.key = ids.join(',');
    group.chars = ids.reduce((sum, id) => sum + html.get(id)!.length, 0);
    // Until it is measured again, a group left out keeps the height it had.
    if (measured !== undefined) this.#heights.set(group.key, measured);
    const at = this.#groups.indexOf(group);
    for (const later of this.#groups.slice(at + 1)) {
      later.from += moved;
      later.to += moved;
    }
    for (const kept of this.#groups.slice(at)) this.#renumberGroup(kept);
    this.#layout();
    if (shown) this.#hooks.shown?.();
    return true;
  }

  /** Gives a group that stays the source lines its blocks now stand at. */
  #renumberGroup(group: Group) {
    if (group.parts.length === 0) {
      const line = String(this.#blocks[group.from]!.line);
      if (group.el.getAttribute('data-source-line') !== line) group.el.setAttribute('data-source-line', line);
      return;
    }
    group.parts.forEach((part, i) => {
      const line = this.#blocks[group.from + i]!.line;
      if (part.line === line) return;
      renumber(part.nodes, line - part.line);
      part.line = line;
    });
  }

  #makeGroups(start: number, end: number): Group[] {
    const groups: Group[] = [];
    const document = this.#page.ownerDocument;
    for (let from = start; from < end; ) {
      let to = from;
      let chars = 0;
      const ids: number[] = [];
      while (to < end && (to === from || chars < GROUP_CHARS)) {
        const id = this.#blocks[to++]!.id;
        ids.push(id);
        chars += this.#html.get(id)!.length;
      }
      const el = document.createElement('div');
      el.className = 'preview-group';
      const group: Group = { from, to, key: ids.join(','), chars, el, parts: [] };
      this.#markSpacer(group);
      groups.push(group);
      from = to;
    }
    return groups;
  }

  #estimate(group: Group): number {
    const measured = this.#heights.get(group.key);
    if (measured !== undefined) return measured;
    const perChar = this.#measuredChars > 0 ? this.#measuredPx / this.#measuredChars : FIRST_PX_PER_CHAR;
    return Math.max(MIN_GROUP_PX, Math.round(group.chars * perChar));
  }

  #leaveOut(group: Group) {
    group.el.replaceChildren();
    group.parts = [];
    this.#markSpacer(group);
  }

  #markSpacer(group: Group) {
    const el = group.el;
    el.classList.add('preview-spacer');
    el.style.height = `${this.#estimate(group)}px`;
    el.setAttribute('data-source-line', String(this.#blocks[group.from]!.line));
  }

  /** Puts the group's blocks into it: those already made are moved in, the others made from their HTML. */
  #show(group: Group) {
    const el = group.el;
    const parts: Array<ShownNodes | null> = [];
    const missing: PageBlock[] = [];
    for (let i = group.from; i < group.to; i++) {
      const block = this.#blocks[i]!;
      const kept = this.#reusable.get(block.id)?.shift();
      if (kept) {
        if (kept.line !== block.line) renumber(kept.nodes, block.line - kept.line);
        parts.push({ line: block.line, nodes: kept.nodes });
      } else {
        parts.push(null);
        missing.push(block);
      }
    }
    const made = this.#make(missing);
    const order: ShownNodes[] = parts.map((part) => part ?? made.shift()!);
    el.classList.remove('preview-spacer');
    el.removeAttribute('style');
    el.removeAttribute('data-source-line');
    el.replaceChildren(...order.flatMap((part) => part.nodes));
    group.parts = order;
  }

  #make(blocks: PageBlock[]): ShownNodes[] {
    if (blocks.length === 0) return [];
    const template = this.#page.ownerDocument.createElement('template');
    template.innerHTML = blocks.map((b) => shiftLines(this.#html.get(b.id)!, b.line)).join(`<!--${SEPARATOR}-->`);
    const fragment = template.content;
    this.#hooks.prepare(fragment);
    const made: ShownNodes[] = blocks.map((b) => ({ line: b.line, nodes: [] }));
    let index = 0;
    for (const node of Array.from(fragment.childNodes)) {
      if (node.nodeType === Node.COMMENT_NODE && (node as Comment).data === SEPARATOR) index++;
      else made[index]!.nodes.push(node);
    }
    return made;
  }

  #schedule() {
    if (this.#frame || this.#disposed) return;
    this.#frame = requestAnimationFrame(() => {
      this.#frame = 0;
      if (!this.#disposed) this.#layout();
    });
  }

  /**
   * Shows the groups near the view and leaves out the others, keeping what stands at the top of the view
   * where it is. Repeats while new heights move other groups into or out of reach.
   */
  #layout() {
    const groups = this.#groups;
    if (groups.length === 0 || !this.#scroller.isConnected) return;
    let entered = false;
    for (let round = 0; round < 4; round++) {
      const top = this.#scroller.scrollTop;
      const height = this.#scroller.clientHeight || window.innerHeight;
      const anchor = groups.find((g) => g.el.offsetTop + g.el.offsetHeight > top) ?? groups[0]!;
      const anchorOffset = anchor.el.offsetTop - top;
      const from = top - SHOWN_SCREENS * height;
      const to = top + height * (1 + SHOWN_SCREENS);
      const wanted = groups.map((g) => g.el.offsetTop < to && g.el.offsetTop + g.el.offsetHeight > from);
      let changed = false;
      groups.forEach((group, i) => {
        if (wanted[i] && group.parts.length === 0) {
          this.#show(group);
          changed = entered = true;
        }
      });
      groups.forEach((group, i) => {
        if (!wanted[i] && group.parts.length > 0) {
          this.#measure(group);
          this.#leaveOut(group);
          changed = true;
        }
      });
      for (const group of groups) if (group.parts.length > 0) this.#measure(group);
      const moved = anchor.el.offsetTop - anchorOffset;
      if (Math.abs(moved - this.#scroller.scrollTop) >= 1) this.#scroller.scrollTop = moved;
      if (!changed) break;
    }
    if (entered) this.#hooks.shown?.();
  }

  #measure(group: Group) {
    const height = group.el.offsetHeight;
    if (height <= 0) return;
    if (!this.#heights.has(group.key)) {
      this.#measuredPx += height;
      this.#measuredChars += group.chars;
    }
    this.#heights.set(group.key, height);
  }

  #htmlOf(from: number, to: number): string {
    return this.#blocks
      .slice(from, to)
      .map((b) => shiftLines(this.#html.get(b.id)!, b.line))
      .join('\n');
  }

  /** A fragment link to a heading in a group left out: show that group first, then let the link go there. */
  #followFragment(event: MouseEvent) {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    const href = link?.getAttribute('href');
    if (!href?.startsWith('#') || href.length < 2) return;
    let id: string;
    try {
      id = decodeURIComponent(href.slice(1));
    } catch {
      id = href.slice(1);
    }
    if (this.#page.ownerDocument.getElementById(id)) return;
    const needle = ` id="${escapeAttribute(id)}"`;
    const block = this.#blocks.find((b) => this.#html.get(b.id)!.includes(needle));
    if (block) this.revealLine(block.line);
  }

  /**
   * A selection that reaches over groups left out copies the rendered text of every group it spans, from
   * the blocks' HTML, rather than only what stands in the page.
   */
  #copy(event: ClipboardEvent) {
    const selection = this.#page.ownerDocument.getSelection();
    if (!selection || selection.rangeCount === 0 || !event.clipboardData) return;
    const range = selection.getRangeAt(0);
    const spanned = this.#groups.filter((g) => range.intersectsNode(g.el));
    if (spanned.length === 0 || spanned.every((g) => g.parts.length > 0)) return;
    const html = this.#htmlOf(spanned[0]!.from, spanned[spanned.length - 1]!.to);
    const template = this.#page.ownerDocument.createElement('template');
    template.innerHTML = html;
    event.clipboardData.setData('text/html', html);
    event.clipboardData.setData('text/plain', template.content.textContent ?? '');
    event.preventDefault();
  }
}

const escapeAttribute = (value: string) => value.replace(/&/g, '&amp;').replace(/"/g, '&quot;');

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
