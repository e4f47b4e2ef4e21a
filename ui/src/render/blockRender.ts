// Block-wise rendering: the pipeline is given one top-level block at a time, each block is known by its
// text, and only blocks whose text (or whose definitions) changed are rendered again. A block's HTML is
// handed out once and then left to the caller, which keeps what it shows: the renderer holds on only to
// the HTML of blocks whose heading ids or note numbers count on from the blocks before. What reaches
// across blocks is put back afterwards, so that the blocks joined equal a render of the whole text:
// - reference definitions: each block is rendered with the definitions it names, wherever they stand;
// - heading ids: repeated headings are counted over the whole text;
// - source lines: kept relative to the block's start and shifted to where the block stands now;
// - footnotes: references are numbered and counted over the whole text, and the notes section is rendered
//   from every note at its own line, after references in the order the whole text makes them.
import GithubSlugger from 'github-slugger';
import type { Element, ElementContent, Root } from 'hast';
import type { Definition, FootnoteDefinition, Nodes as MdastNodes, Root as MdastRoot } from 'mdast';
import { unified, type Pluggable } from 'unified';
import { normalizeUri } from 'micromark-util-sanitize-uri';
import { splitBlocks, splitChanged, type SourceBlock } from './blocks';
import { parseMarkdownTree } from './markdownParser';
import { LINE_CLOSE, LINE_OPEN, shiftLines } from './lineMarks';
import { pipelineStages, renderErrorHtml } from './pipeline';
import { eachElement } from './treeSteps';

/** One rendered block as the page shows it. */
export interface RenderedBlock {
  /** Same id, same HTML up to the source lines: the page keeps such a block and only renumbers it. */
  id: number;
  /** 1-based source line where the block starts. */
  line: number;
  /**
   * The block's HTML, its source lines still counted from the block's start (see `blockHtml`); left out
   * when the caller said it holds this block already.
   */
  relative?: string;
}

/** A rendered text: its blocks in order. Joined with line breaks they are the whole text's HTML. */
export interface BlockRender {
  blocks: RenderedBlock[];
  /** Whether rendering failed; the only block then shows the source. */
  failed: boolean;
}

// Markers for what is filled in after the blocks are rendered. Private-use characters: a text holding any
// of them is rendered whole, so the markers never meet the document's own text.
const SLUG_OPEN = '\uE002';
const SLUG_CLOSE = '\uE003';
const NOTE_ID_OPEN = '\uE004';
const NOTE_ID_CLOSE = '\uE005';
const NOTE_NUMBER_OPEN = '\uE006';
const NOTE_NUMBER_CLOSE = '\uE007';
const MARKERS = /[\uE000-\uE007\uE010]/;
const SLUG_MARK = /\uE002(\d+)\uE003/g;
const NOTE_MARK = /\uE004(\d+)\uE005|\uE006(\d+)\uE007/g;

/** Ends the note definitions put in front of a block, so that an indented block is not read as a note's part. */
const NOTES_GUARD = '[zuvra:notes\uE010]: #';
const NOTE_PREFIX = '#md-user-content-fn-';

/** A block as a helper renders it: the pipeline's source for it and how far its lines are shifted. */
export interface HelperStep {
  source: string;
  shift: number;
}

/** What a helper makes of one step (see `BlockRenderer.renderSteps`). */
export interface HelperShape {
  html: string;
  headings: string[];
  notes: string[];
  present: boolean;
}

/** The steps of one part of a text, for a helper. */
export interface HelperWork {
  part: number;
  steps: HelperStep[];
}

interface PlannedBlock {
  block: SourceBlock;
  context: string;
  source: string;
  shift: number;
}

interface Plan {
  blocks: SourceBlock[];
  steps: PlannedBlock[];
  links: Map<string, { source: string; block: number }>;
  footnotes: Map<string, NoteDefinition & { block: number }>;
}

/** Definitions found in a block, written again as source. */
interface BlockDefinitions {
  /** Normalised label → source of the definition (the first in the block wins). */
  links: Map<string, string>;
  footnotes: Map<string, NoteDefinition>;
}

interface NoteDefinition {
  /** The label as written, without the caret. */
  label: string;
  /** The definition's text in the block, with its content. */
  source: string;
  /** 1-based line in the block where it starts. */
  line: number;
  /** Whether it stands at the block's top level (not inside a quote or a list). */
  topLevel: boolean;
}

interface Analysis {
  definitions: BlockDefinitions | null;
  /** Normalised bracketed texts of the block: every label it may refer to. */
  labels: ReadonlySet<string>;
}

interface Shape {
  /** The id of the shape's rendered block; a counted shape's blocks are told apart by their HTML instead. */
  id: number;
  /** The last HTML made of a counted shape, and what it was made with. */
  made?: { key: string; relative: string };
  /** HTML with line and slug markers; dropped once handed out, unless the shape is counted. */
  html?: string;
  /** The text of each heading the slug step names, in order. */
  headings: string[];
  /** The note of each footnote reference (its id as the links write it), in order. */
  notes: string[];
  /**
   * Whether the block adds anything to the page's tree, even if the sanitiser removes it later (a comment):
   * such a block keeps its place between the others, definitions and front matter do not.
   */
  present: boolean;
}

const SILENT = new Set(['definition', 'footnoteDefinition', 'yaml', 'toml']);

// As the parser reads them: a NUL stands for U+FFFD.
const normaliseLabel = (label: string) =>
  label
    .replace(/\0/g, '\uFFFD')
    .replace(/[\t\n\r ]+/g, ' ')
    .replace(/^ | $/g, '')
    .toLowerCase()
    .toUpperCase()
    .toLowerCase();

const escapePunctuation = (text: string) => text.replace(/[!-/:-@[-`{-~]/g, '\\$&');

const BRACKETED = /\[((?:[^[\]\\]|\\[\s\S]){0,999})\]/g;

/** What most blocks name: one set shared by them all, as a large text has tens of thousands of blocks. */
const NO_LABELS: ReadonlySet<string> = new Set();

/** Every bracketed text of a block, normalised as a label, also with block-quote markers taken out. */
function labelsOf(text: string): ReadonlySet<string> {
  if (!text.includes(']')) return NO_LABELS;
  const labels = new Set<string>();
  for (const m of text.matchAll(BRACKETED)) {
    const raw = m[1]!;
    labels.add(normaliseLabel(raw));
    if (raw.includes('\n')) labels.add(normaliseLabel(raw.replace(/\n[ \t]*(?:>[ \t]?)*/g, '\n')));
  }
  return labels.size > 0 ? labels : NO_LABELS;
}

const LEADING_LABEL = /^\[((?:[^[\]\\]|\\[\s\S]){0,999})\]/;

/** A definition's label as written (escapes kept), on one line. */
function rawLabel(text: string, node: Definition | FootnoteDefinition): string {
  const written = LEADING_LABEL.exec(text.slice(node.position?.start.offset ?? 0))?.[1];
  const label = written ?? node.label ?? node.identifier;
  return label.replace(/\n[ \t]*(?:>[ \t]?)*/g, ' ').replace(/[\t\n\r ]+/g, ' ');
}

function definitionsOf(text: string): BlockDefinitions | null {
  if (!text.includes(']:')) return null;
  const found: BlockDefinitions = { links: new Map(), footnotes: new Map() };
  const visit = (node: MdastNodes, topLevel: boolean) => {
    if (node.type === 'definition') {
      const def = node as Definition;
      if (!found.links.has(def.identifier)) {
        const title = def.title == null ? '' : ` "${escapePunctuation(def.title)}"`;
        found.links.set(def.identifier, `[${rawLabel(text, def)}]: <${escapePunctuation(def.url)}>${title}`);
      }
    } else if (node.type === 'footnoteDefinition') {
      const def = node as FootnoteDefinition;
      if (!found.footnotes.has(def.identifier)) {
        found.footnotes.set(def.identifier, {
          label: rawLabel(text, def).replace(/^\^/, ''),
          source: text.slice(def.position?.start.offset ?? 0, def.position?.end.offset ?? 0),
          line: def.position?.start.line ?? 1,
          topLevel,
        });
      }
    }
    if ('children' in node) for (const child of node.children) visit(child as MdastNodes, node.type === 'root');
  };
  visit(parseMarkdownTree(text), false);
  return found.links.size + found.footnotes.size > 0 ? found : null;
}

/**
 * The text the slug step reads from a heading, with each footnote reference's number as a marker: the
 * number is the whole text's, known only when the blocks are put together.
 */
function headingSlugText(heading: Element, firstNote: number): string {
  let note = firstNote;
  const one = (node: ElementContent): string => {
    if (node.type === 'text') return node.value;
    if (node.type !== 'element') return '';
    if (node.tagName === 'a' && node.properties.dataFootnoteRef !== undefined) {
      return NOTE_NUMBER_OPEN + String(note++) + NOTE_NUMBER_CLOSE;
    }
    return node.children.map(one).join('');
  };
  return heading.children.map(one).join('');
}

/** The processor of the pipeline with one read-only step that notes which headings the slug step names. */
function createBlockProcessor() {
  const noteUnnamedHeadings = () => (tree: Root) => {
    let notes = 0;
    eachElement(tree, (element) => {
      if (/^h[1-6]$/.test(element.tagName) && !element.properties.id) {
        element.data = { ...element.data, slugText: headingSlugText(element, notes) } as Element['data'];
      }
      if (element.tagName === 'a' && element.properties.dataFootnoteRef !== undefined) notes++;
    });
  };
  return unified()
    .use(pipelineStages([noteUnnamedHeadings]) as Pluggable[])
    .freeze();
}

type BlockProcessor = ReturnType<typeof createBlockProcessor>;

/** What `renderShape` makes; the renderer gives it its id. */
type RenderedShape = Omit<Shape, 'id'> & { html: string };

/** Whether a shape's HTML depends on the headings and notes of the blocks before it. */
const counted = (shape: Pick<Shape, 'headings' | 'notes'>) => shape.headings.length > 0 || shape.notes.length > 0;

/** Renders one block: source lines, heading ids and note references become markers; notes are left out. */
function renderShape(processor: BlockProcessor, source: string, shift: number, keepNotes = false): RenderedShape {
  const file = { value: source, data: { sourceLineShift: shift } };
  const markdown = processor.parse(file) as MdastRoot;
  const present = markdown.children.some((node) => !SILENT.has(node.type));
  const tree = processor.runSync(markdown, file) as Root;
  // The notes section is the whole text's, made apart from the blocks.
  const last = tree.children.length - 1;
  const section = tree.children[last];
  if (!keepNotes && section?.type === 'element' && section.tagName === 'section' && section.properties.dataFootnotes !== undefined) {
    tree.children.splice(last - 1, 2);
  }
  const headings: string[] = [];
  const notes: string[] = [];
  eachElement(tree, (element) => {
    if (element.tagName === 'a' && element.properties.dataFootnoteRef !== undefined) {
      const href = String(element.properties.href ?? '');
      element.properties.id = NOTE_ID_OPEN + String(notes.length) + NOTE_ID_CLOSE;
      element.children = [{ type: 'text', value: NOTE_NUMBER_OPEN + String(notes.length) + NOTE_NUMBER_CLOSE }];
      notes.push(href.startsWith(NOTE_PREFIX) ? href.slice(NOTE_PREFIX.length) : href);
    }
    const line = element.properties.dataSourceLine;
    if (line !== undefined) element.properties.dataSourceLine = LINE_OPEN + String(line) + LINE_CLOSE;
    const slugText = (element.data as { slugText?: string } | undefined)?.slugText;
    if (slugText !== undefined) {
      element.properties.id = SLUG_OPEN + String(headings.length) + SLUG_CLOSE;
      headings.push(slugText);
    }
  });
  return { html: String(processor.stringify(tree, file)), headings, notes, present };
}

/**
 * What a renderer knows, as it travels to a renderer in a new worker (see `BlockRenderer.handOver`): plain
 * data that a structured clone carries whole.
 */
export interface RendererState {
  analyses: Map<string, { value: Analysis; used: number }>;
  shapes: Map<string, { context: string; shape: Shape; used: number }>;
  ids: Map<string, { id: number; used: number }>;
  nextId: number;
  generation: number;
  prevText: string | null;
  /** The last text's blocks as offset, length and line, three numbers a block. */
  prevBlocks: Float64Array;
  notesKey: string;
  notesValue: string | null;
}

/** Keeps the work of earlier renders: analyses and shapes by block text, kept while recent renders use them. */
export class BlockRenderer {
  #processor: BlockProcessor | null = null;
  #analyses = new Map<string, { value: Analysis; used: number }>();
  /** One shape per block text, with the context it was rendered in: a block whose definitions changed does not need the old one. */
  #shapes = new Map<string, { context: string; shape: Shape; used: number }>();
  #ids = new Map<string, { id: number; used: number }>();
  #nextId = 1;
  #generation = 0;
  /** The steps handed out by `planParts` whose shapes have not come back, by part. */
  #parts = new Map<number, PlannedBlock[]>();

  /** How many blocks the last render had to render afresh. */
  rendered = 0;

  #analysis(text: string): Analysis {
    const hit = this.#analyses.get(text);
    if (hit) {
      hit.used = this.#generation;
      return hit.value;
    }
    const value = { definitions: definitionsOf(text), labels: labelsOf(text) };
    this.#analyses.set(text, { value, used: this.#generation });
    return value;
  }

  /** The shape of block `text` rendered as `source` (the block with what `context` names around it). */
  #shape(text: string, context: string, source: string, shift: number): Shape {
    const entry = this.#shapes.get(text);
    if (entry?.context === context) {
      entry.used = this.#generation;
      return entry.shape;
    }
    const shape: Shape = { ...this.#renderShape(source, shift), id: this.#nextId++ };
    this.#shapes.set(text, { context, shape, used: this.#generation });
    return shape;
  }

  #renderShape(source: string, shift: number, keepNotes = false): RenderedShape {
    this.#processor ??= createBlockProcessor();
    this.rendered++;
    return renderShape(this.#processor, source, shift, keepNotes);
  }

  /** The shape's HTML, rendered again when it was handed out before. */
  #htmlOf(shape: Shape, step: PlannedBlock): string {
    shape.html ??= this.#renderShape(step.source, step.shift).html;
    return shape.html;
  }

  #prevText: string | null = null;
  #prevBlocks: SourceBlock[] = [];

  #split(text: string): SourceBlock[] {
    const blocks = this.#prevText === null ? splitBlocks(text) : splitChanged(this.#prevText, this.#prevBlocks, text);
    this.#prevText = text;
    this.#prevBlocks = blocks;
    return blocks;
  }

  #idOf(html: string): number {
    const hit = this.#ids.get(html);
    if (hit) {
      hit.used = this.#generation;
      return hit.id;
    }
    const id = this.#nextId++;
    this.#ids.set(html, { id, used: this.#generation });
    return id;
  }

  /** Forgets what the last two renders did not use. */
  #sweep() {
    for (const map of [this.#analyses, this.#shapes, this.#ids] as Map<string, { used: number }>[]) {
      for (const [key, entry] of map) if (entry.used < this.#generation - 1) map.delete(key);
    }
  }

  /** Renders the whole text as one block: for what cannot be rendered block by block. */
  #whole(text: string, known: (id: number) => boolean): BlockRender {
    const shape = this.#renderShape(text, 0, true);
    const relative = materialise(shape, new GithubSlugger(), new NoteNumbering());
    return { blocks: [this.#byHtml(relative, 1, relative, known)], failed: false };
  }

  /** A block known by its HTML (`key`). */
  #byHtml(key: string, line: number, relative: string, known: (id: number) => boolean): RenderedBlock {
    const id = this.#idOf(key);
    return known(id) ? { id, line } : { id, line, relative };
  }

  /**
   * The blocks of `text`; never throws (a failure answers the source as one preformatted block). `known`
   * names the blocks the caller holds from the last render: those come without their HTML.
   */
  render(text: string, known: (id: number) => boolean = () => false): BlockRender {
    this.#generation++;
    this.rendered = 0;
    try {
      return this.#render(text, known);
    } catch (error) {
      console.error('[markdown] 渲染失败，降级为纯文本', error);
      const html = renderErrorHtml(text);
      this.#prevText = null;
      return { blocks: [this.#byHtml(html, 1, html, known)], failed: true };
    } finally {
      this.#sweep();
    }
  }

  /**
   * What each block of `text` is rendered as: its text with the definitions it names around it. Null when
   * the text cannot be rendered block by block.
   */
  #plan(text: string): Plan | null {
    if (MARKERS.test(text)) return null;
    const blocks = this.#split(text);
    const analyses = blocks.map((block) => this.#analysis(block.text));

    // The first definition of a label in the whole text wins, as in a render of the whole text.
    const links = new Map<string, { source: string; block: number }>();
    const footnotes = new Map<string, NoteDefinition & { block: number }>();
    analyses.forEach((analysis, block) => {
      for (const [label, source] of analysis.definitions?.links ?? []) if (!links.has(label)) links.set(label, { source, block });
      for (const [label, note] of analysis.definitions?.footnotes ?? []) if (!footnotes.has(label)) footnotes.set(label, { ...note, block });
    });
    // Notes inside quotes or lists cannot be set at their own lines for the notes section.
    for (const note of footnotes.values()) if (!note.topLevel) return null;

    const steps = blocks.map((block, index): PlannedBlock => {
      const needed: string[] = [];
      const notes: string[] = [];
      for (const label of analyses[index]!.labels) {
        const def = links.get(label);
        if (def && def.block !== index) needed.push(def.source);
        const note = label.startsWith('^') ? footnotes.get(label.slice(1)) : undefined;
        if (note && note.block !== index) notes.push(`[^${note.label}]: x`);
      }
      needed.sort();
      notes.sort();
      const definitions = needed.join('\n');
      const noteDefinitions = notes.join('\n\n');
      // A later block gets its definitions in front (so that they win over its own, as earlier ones do in
      // the whole text) and at least one line before it, so that a leading "---" is no front matter.
      let source: string;
      if (index === 0) source = [block.text, definitions, noteDefinitions].filter((part) => part !== '').join('\n\n');
      else if (notes.length > 0) source = `${noteDefinitions}\n\n${definitions || NOTES_GUARD}\n\n${block.text}`;
      else if (definitions) source = `${definitions}\n\n${block.text}`;
      else source = `\n${block.text}`;
      // A later block's source ends with the block: what stands in front of it shifts its lines.
      const shift = index === 0 ? 0 : lineBreaks(source.slice(0, source.length - block.text.length));
      return { block, context: `${index === 0 ? 'first' : 'later'}\u0000${definitions}\u0000${noteDefinitions}`, source, shift };
    });
    return { blocks, steps, links, footnotes };
  }

  #render(text: string, known: (id: number) => boolean): BlockRender {
    const plan = this.#plan(text);
    if (!plan) return this.#whole(text, known);
    const slugger = new GithubSlugger();
    const numbering = new NoteNumbering();
    const out: RenderedBlock[] = [];
    const handedOut: Shape[] = [];
    for (const step of plan.steps) {
      const shape = this.#shape(step.block.text, step.context, step.source, step.shift);
      if (counted(shape)) {
        this.#htmlOf(shape, step);
        const { key, relative } = made(shape as Shape & { html: string }, slugger, numbering);
        if (shape.present) out.push(this.#byHtml(key, step.block.line, relative, known));
      } else if (!shape.present) {
        // Nothing of it reaches the page.
      } else if (known(shape.id)) {
        out.push({ id: shape.id, line: step.block.line });
      } else {
        out.push({ id: shape.id, line: step.block.line, relative: this.#htmlOf(shape, step) });
        handedOut.push(shape);
      }
    }
    if (numbering.order.size > 0) {
      const notesSection = this.#notesSection(plan.blocks, plan.footnotes, plan.links, numbering);
      if (notesSection === null) return this.#whole(text, known);
      out.push(this.#byHtml(notesSection, 1, notesSection, known));
    }
    // The same block may stand twice in a text: its HTML goes only once every place has it.
    for (const shape of handedOut) shape.html = undefined;
    return { blocks: out, failed: false };
  }

  /** Everything this renderer knows, for a renderer elsewhere to go on from (`takeOver`). */
  handOver(): RendererState {
    const prevBlocks = new Float64Array(this.#prevBlocks.length * 3);
    this.#prevBlocks.forEach((block, i) => prevBlocks.set([block.offset, block.text.length, block.line], i * 3));
    return {
      analyses: this.#analyses,
      shapes: this.#shapes,
      ids: this.#ids,
      nextId: this.#nextId,
      generation: this.#generation,
      prevText: this.#prevText,
      prevBlocks,
      notesKey: this.#notesKey,
      notesValue: this.#notesValue,
    };
  }

  /** Goes on from what another renderer knew; this one must not have rendered yet. */
  takeOver(state: RendererState) {
    for (const entry of state.analyses.values()) if (entry.value.labels.size === 0) entry.value.labels = NO_LABELS;
    this.#analyses = state.analyses;
    this.#shapes = state.shapes;
    this.#ids = state.ids;
    this.#nextId = state.nextId;
    this.#generation = state.generation;
    this.#prevText = state.prevText;
    // The blocks' texts are parts of the last text again, not copies of their own.
    const text = state.prevText ?? '';
    const blocks: SourceBlock[] = [];
    for (let i = 0; i + 2 < state.prevBlocks.length; i += 3) {
      const offset = state.prevBlocks[i]!;
      blocks.push({ text: text.slice(offset, offset + state.prevBlocks[i + 1]!), offset, line: state.prevBlocks[i + 2]! });
    }
    this.#prevBlocks = blocks;
    this.#notesKey = state.notesKey;
    this.#notesValue = state.notesValue;
  }

  /**
   * Starts a render of `text` in `parts` parts of about the same length: answers each part's steps, for helpers
   * (`renderSteps`). What the helpers make comes back through `adoptPart`; the render (`render`) then
   * renders only what is missing.
   */
  planParts(text: string, parts: number): HelperWork[] {
    this.#generation++;
    try {
      const plan = this.#plan(text);
      this.#parts = new Map();
      if (!plan) return [];
      const total = plan.steps.reduce((sum, step) => sum + step.source.length, 0);
      const work: HelperWork[] = [];
      let from = 0;
      let length = 0;
      for (let i = 0; i < plan.steps.length; i++) {
        length += plan.steps[i]!.source.length;
        const last = i === plan.steps.length - 1;
        if (!last && length < ((work.length + 1) * total) / parts) continue;
        const steps = plan.steps.slice(from, i + 1);
        this.#parts.set(work.length, steps);
        work.push({ part: work.length, steps: steps.map(({ source, shift }) => ({ source, shift })) });
        from = i + 1;
      }
      return work;
    } finally {
      this.#sweep();
    }
  }

  /** Takes what a helper made of part `part` (as `planParts` handed it out), in the steps' order. */
  adoptPart(part: number, shapes: readonly HelperShape[]) {
    const steps = this.#parts.get(part);
    this.#parts.delete(part);
    if (!steps || shapes.length !== steps.length) return;
    steps.forEach(({ block, context }, i) => {
      const { html, headings, notes, present } = shapes[i]!;
      const entry = this.#shapes.get(block.text);
      if (entry?.context === context) entry.used = this.#generation;
      else this.#shapes.set(block.text, { context, shape: { id: this.#nextId++, html, headings, notes, present }, used: this.#generation });
    });
  }

  /** A helper's work: each step rendered as the renderer that handed it out would render it. */
  renderSteps(steps: readonly HelperStep[]): HelperShape[] {
    return steps.map(({ source, shift }) => {
      const { html, headings, notes, present } = this.#renderShape(source, shift);
      return { html, headings, notes, present };
    });
  }

  #notesKey = '';
  #notesValue: string | null = null;

  /**
   * The notes section: every note set at its own line of the whole text, then every link definition, then one
   * paragraph with the references in the order and number the blocks made them. Rendered, that text makes
   * the section a render of the whole text makes. Null when a note holds a heading (its id would count
   * with the text's headings).
   */
  #notesSection(
    blocks: SourceBlock[],
    footnotes: Map<string, NoteDefinition & { block: number }>,
    links: Map<string, { source: string; block: number }>,
    numbering: NoteNumbering,
  ): string | null {
    const lines: string[] = [];
    for (const note of footnotes.values()) {
      const at = blocks[note.block]!.line + note.line - 1;
      while (lines.length < at - 1) lines.push('');
      lines.push(...note.source.split('\n'));
    }
    const labels = new Map<string, string>();
    for (const [identifier, note] of footnotes) labels.set(noteId(identifier), note.label);
    const references = numbering.calls.map((id) => `[^${labels.get(id) ?? id}]`).join(' ');
    const text = [lines.join('\n'), [...links.values()].map((d) => d.source).join('\n'), references].join('\n\n');
    if (text === this.#notesKey) return this.#notesValue;
    this.#processor ??= createBlockProcessor();
    const file = { value: text, data: { sourceLineShift: 0 } };
    const tree = this.#processor.runSync(this.#processor.parse(file), file) as Root;
    this.rendered++;
    const section = tree.children[tree.children.length - 1];
    let value: string | null = null;
    if (section?.type === 'element' && section.tagName === 'section') {
      let heading = false;
      eachElement(section, (element) => {
        const line = element.properties.dataSourceLine;
        if (line !== undefined) element.properties.dataSourceLine = LINE_OPEN + String(line) + LINE_CLOSE;
        if ((element.data as { slugText?: string } | undefined)?.slugText !== undefined) heading = true;
      });
      if (!heading) value = String(this.#processor.stringify({ type: 'root', children: [section] } as Root, file));
    }
    this.#notesKey = text;
    this.#notesValue = value;
    return value;
  }
}

/** The id a footnote's links use, from its identifier. */
const noteId = (identifier: string) => normalizeUri(identifier.toUpperCase().toLowerCase());

/** Numbers footnote references in the order of the whole text; counts repeated references of a note. */
class NoteNumbering {
  order = new Map<string, number>();
  counts = new Map<string, number>();
  /** Every reference, in order. */
  calls: string[] = [];

  /** The id and number of the next reference of note `id`. */
  next(id: string): [string, number] {
    let number = this.order.get(id);
    if (number === undefined) {
      number = this.order.size + 1;
      this.order.set(id, number);
    }
    const count = (this.counts.get(id) ?? 0) + 1;
    this.counts.set(id, count);
    this.calls.push(id);
    return [`md-user-content-fnref-${id}${count > 1 ? `-${count}` : ''}`, number];
  }
}

function lineBreaks(text: string): number {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) count++;
  return count;
}

/**
 * The HTML of a counted shape with what counts from the blocks before, and a key that tells such HTMLs
 * apart.
 */
function made(shape: Shape & { html: string }, slugger: GithubSlugger, numbering: NoteNumbering): { key: string; relative: string } {
  // What the counting gives this block: the slugs and note calls it will get (counted, not yet taken).
  const relative = materialise(shape, slugger, numbering);
  const key = `s${shape.id}\u0000${relative}`;
  if (shape.made?.key === key) return shape.made;
  shape.made = { key, relative };
  return shape.made;
}

/** The shape's HTML with the ids of its headings and the numbers of its notes, counted on from the blocks before. */
function materialise(shape: { html: string; headings: string[]; notes: string[] }, slugger: GithubSlugger, numbering: NoteNumbering): string {
  let html = shape.html;
  const calls = shape.notes.map((id) => numbering.next(id));
  const withNumbers = (text: string) =>
    calls.length === 0
      ? text
      : text.replace(NOTE_MARK, (_, idAt: string | undefined, numberAt: string | undefined) =>
          idAt !== undefined ? calls[Number(idAt)]![0] : String(calls[Number(numberAt)]![1]),
        );
  if (shape.headings.length > 0) {
    const slugs = shape.headings.map((heading) => slugger.slug(withNumbers(heading)));
    html = html.replace(SLUG_MARK, (_, i: string) => slugs[Number(i)]!);
  }
  return withNumbers(html);
}

/** A block's HTML with its source lines counted in the whole text. */
export const blockHtml = (block: RenderedBlock) => shiftLines(block.relative!, block.line);

/** The whole text's HTML from the blocks of a render made with no block known. */
export const joinBlocks = (render: BlockRender) => render.blocks.map(blockHtml).join('\n');
