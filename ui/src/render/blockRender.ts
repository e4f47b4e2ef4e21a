// Block-wise rendering: the pipeline is given one top-level block at a time, each block's HTML is kept by
// its text, and only blocks whose text (or whose definitions) changed are rendered again. What reaches
// across blocks is put back afterwards, so that the blocks joined equal a render of the whole text:
// - reference definitions: each block is rendered with the definitions it names, wherever they stand;
// - heading ids: repeated headings are counted over the whole text;
// - source lines: kept relative to the block's start and shifted to where the block stands now;
// - footnotes, whose numbers and notes section are document-wide: a text with notes is rendered whole.
import GithubSlugger from 'github-slugger';
import type { Element, Root } from 'hast';
import { toString as hastText } from 'hast-util-to-string';
import type { Definition, FootnoteDefinition, Nodes as MdastNodes, Root as MdastRoot } from 'mdast';
import { unified, type Pluggable } from 'unified';
import { splitBlocks } from './blocks';
import { parseMarkdownTree } from './markdownParser';
import { pipelineStages, renderErrorHtml } from './pipeline';
import { eachElement } from './treeSteps';

/** One rendered block as the page shows it. */
export interface RenderedBlock {
  /** Same id, same HTML up to the source lines: the page keeps such a block and only renumbers it. */
  id: number;
  /** 1-based source line where the block starts. */
  line: number;
  /** The block's HTML with its source lines counted in the whole text. */
  html: string;
  /** The same with its source lines still counted from the block's start (see `shiftLines`). */
  relative: string;
}

/** A rendered text: its blocks in order. Joined with line breaks they are the whole text's HTML. */
export interface BlockRender {
  blocks: RenderedBlock[];
  /** Whether rendering failed; the only block then shows the source. */
  failed: boolean;
}

// Markers for what is filled in after the blocks are rendered. Private-use characters: a text holding any
// of them is rendered whole, so the markers never meet the document's own text.
const LINE_OPEN = '\uE000';
const LINE_CLOSE = '\uE001';
const SLUG_OPEN = '\uE002';
const SLUG_CLOSE = '\uE003';
const MARKERS = /[\uE000-\uE003]/;
const LINE_MARK = /\uE000(\d+)\uE001/g;
const SLUG_MARK = /\uE002(\d+)\uE003/g;

/** Definitions found in a block, written again as source. */
interface BlockDefinitions {
  /** Normalised label → source of the definition (the first in the block wins). */
  links: Map<string, string>;
  footnotes: Map<string, string>;
}

interface Analysis {
  definitions: BlockDefinitions | null;
  /** Normalised bracketed texts of the block: every label it may refer to. */
  labels: Set<string>;
}

interface Shape {
  /** HTML with line and slug markers. */
  html: string;
  /** The text of each heading the slug step names, in order. */
  headings: string[];
  /**
   * Whether the block adds anything to the page's tree, even if the sanitiser removes it later (a comment):
   * such a block keeps its place between the others, definitions and front matter do not.
   */
  present: boolean;
}

const SILENT = new Set(['definition', 'footnoteDefinition', 'yaml', 'toml']);

const normaliseLabel = (label: string) =>
  label
    .replace(/[\t\n\r ]+/g, ' ')
    .replace(/^ | $/g, '')
    .toLowerCase()
    .toUpperCase()
    .toLowerCase();

const escapePunctuation = (text: string) => text.replace(/[!-/:-@[-`{-~]/g, '\\$&');

const BRACKETED = /\[((?:[^[\]\\]|\\[\s\S]){0,999})\]/g;

/** Every bracketed text of a block, normalised as a label, also with block-quote markers taken out. */
function labelsOf(text: string): Set<string> {
  const labels = new Set<string>();
  if (!text.includes(']')) return labels;
  for (const m of text.matchAll(BRACKETED)) {
    const raw = m[1]!;
    labels.add(normaliseLabel(raw));
    if (raw.includes('\n')) labels.add(normaliseLabel(raw.replace(/\n[ \t]*(?:>[ \t]?)*/g, '\n')));
  }
  return labels;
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
  const visit = (node: MdastNodes) => {
    if (node.type === 'definition') {
      const def = node as Definition;
      if (!found.links.has(def.identifier)) {
        const title = def.title == null ? '' : ` "${escapePunctuation(def.title)}"`;
        found.links.set(def.identifier, `[${rawLabel(text, def)}]: <${escapePunctuation(def.url)}>${title}`);
      }
    } else if (node.type === 'footnoteDefinition') {
      const def = node as FootnoteDefinition;
      const label = rawLabel(text, def).replace(/^\^/, '');
      if (!found.footnotes.has(def.identifier)) found.footnotes.set(def.identifier, `[^${label}]: x`);
    }
    if ('children' in node) for (const child of node.children) visit(child as MdastNodes);
  };
  visit(parseMarkdownTree(text));
  return found.links.size + found.footnotes.size > 0 ? found : null;
}

/** The processor of the pipeline with one read-only step that notes which headings the slug step names. */
function createBlockProcessor() {
  const noteUnnamedHeadings = () => (tree: Root) => {
    eachElement(tree, (element) => {
      if (/^h[1-6]$/.test(element.tagName) && !element.properties.id) {
        element.data = { ...element.data, slugText: hastText(element) } as Element['data'];
      }
    });
  };
  return unified()
    .use(pipelineStages([noteUnnamedHeadings]) as Pluggable[])
    .freeze();
}

type BlockProcessor = ReturnType<typeof createBlockProcessor>;

/** Renders one block: source lines and heading ids become markers. */
function renderShape(processor: BlockProcessor, source: string, shift: number): Shape {
  const file = { value: source, data: { sourceLineShift: shift } };
  const markdown = processor.parse(file) as MdastRoot;
  const present = markdown.children.some((node) => !SILENT.has(node.type));
  const tree = processor.runSync(markdown, file) as Root;
  const headings: string[] = [];
  eachElement(tree, (element) => {
    const line = element.properties.dataSourceLine;
    if (line !== undefined) element.properties.dataSourceLine = LINE_OPEN + String(line) + LINE_CLOSE;
    const slugText = (element.data as { slugText?: string } | undefined)?.slugText;
    if (slugText !== undefined) {
      element.properties.id = SLUG_OPEN + String(headings.length) + SLUG_CLOSE;
      headings.push(slugText);
    }
  });
  return { html: String(processor.stringify(tree, file)), headings, present };
}

/** Keeps the work of earlier renders: analyses and shapes by block text, kept while recent renders use them. */
export class BlockRenderer {
  #processor: BlockProcessor | null = null;
  #analyses = new Map<string, { value: Analysis; used: number }>();
  #shapes = new Map<string, { value: Shape; used: number }>();
  #ids = new Map<string, { id: number; used: number }>();
  #nextId = 1;
  #generation = 0;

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

  #shape(key: string, source: string, shift: number): Shape {
    const hit = this.#shapes.get(key);
    if (hit) {
      hit.used = this.#generation;
      return hit.value;
    }
    this.#processor ??= createBlockProcessor();
    const value = renderShape(this.#processor, source, shift);
    this.rendered++;
    this.#shapes.set(key, { value, used: this.#generation });
    return value;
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
  #whole(text: string): BlockRender {
    this.#processor ??= createBlockProcessor();
    const shape = renderShape(this.#processor, text, 0);
    this.rendered++;
    const slugger = new GithubSlugger();
    const relative = materialise(shape, null, shape.headings.map((h) => slugger.slug(h)));
    return { blocks: [{ id: this.#idOf(relative), line: 1, html: shiftLines(relative, 1), relative }], failed: false };
  }

  /** The blocks of `text`; never throws (a failure answers the source as one preformatted block). */
  render(text: string): BlockRender {
    this.#generation++;
    this.rendered = 0;
    try {
      return this.#render(text);
    } catch (error) {
      console.error('[markdown] 渲染失败，降级为纯文本', error);
      const html = renderErrorHtml(text);
      return { blocks: [{ id: this.#idOf(html), line: 1, html, relative: html }], failed: true };
    } finally {
      this.#sweep();
    }
  }

  #render(text: string): BlockRender {
    if (MARKERS.test(text)) return this.#whole(text);
    const blocks = splitBlocks(text);
    const analyses = blocks.map((block) => this.#analysis(block.text));

    // The first definition of a label in the whole text wins, as in a render of the whole text.
    const links = new Map<string, { source: string; block: number }>();
    const footnotes = new Map<string, { source: string; block: number }>();
    analyses.forEach((analysis, block) => {
      for (const [label, source] of analysis.definitions?.links ?? []) if (!links.has(label)) links.set(label, { source, block });
      for (const [label, source] of analysis.definitions?.footnotes ?? []) if (!footnotes.has(label)) footnotes.set(label, { source, block });
    });
    if (footnotes.size > 0) return this.#whole(text);

    const slugger = new GithubSlugger();
    const out: RenderedBlock[] = [];
    blocks.forEach((block, index) => {
      const needed: string[] = [];
      for (const label of analyses[index]!.labels) {
        const def = links.get(label);
        if (def && def.block !== index) needed.push(def.source);
      }
      needed.sort();
      const definitions = needed.join('\n');
      // A later block gets its definitions in front (so that they win over its own, as earlier ones do in
      // the whole text) and at least one line before it, so that a leading "---" is no front matter.
      const [source, shift] =
        index === 0
          ? [definitions ? `${block.text}\n\n${definitions}` : block.text, 0]
          : definitions
            ? [`${definitions}\n\n${block.text}`, lineBreaks(definitions) + 2]
            : [`\n${block.text}`, 1];
      const shape = this.#shape(`${index === 0 ? 'first' : 'later'}\u0000${definitions}\u0000${block.text}`, source, shift);
      const slugs = shape.headings.map((heading) => slugger.slug(heading));
      const relative = materialise(shape, null, slugs);
      if (!shape.present) return;
      out.push({ id: this.#idOf(relative), line: block.line, html: shiftLines(relative, block.line), relative });
    });
    return { blocks: out, failed: false };
  }
}

const lineBreaks = (text: string) => text.split('\n').length - 1;

/** The shape's HTML with its heading ids, and with its lines shifted to `line` unless that is null. */
function materialise(shape: Shape, line: number | null, slugs: string[]): string {
  let html = shape.headings.length > 0 ? shape.html.replace(SLUG_MARK, (_, i: string) => slugs[Number(i)]!) : shape.html;
  if (line !== null) html = shiftLines(html, line);
  return html;
}

/** Source lines counted from the block's start, turned into lines of the whole text for a block at `line`. */
export function shiftLines(html: string, line: number): string {
  return html.replace(LINE_MARK, (_, n: string) => String(Number(n) + line - 1));
}

/** The whole text's HTML from its blocks. */
export const joinBlocks = (render: BlockRender) => render.blocks.map((b) => b.html).join('\n');
