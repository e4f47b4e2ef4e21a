// The one Markdown-to-HTML pipeline of the interface, with its result cache. The preview renders through
// the same processor in a worker (block by block); export, printing and copying call `renderMarkdown`.
import type { Root } from 'hast';
import rehypeHighlight from 'rehype-highlight';
import rehypeKatex from 'rehype-katex';
import rehypeRaw from 'rehype-raw';
import rehypeSanitize, { defaultSchema } from 'rehype-sanitize';
import rehypeSlug from 'rehype-slug';
import rehypeStringify from 'rehype-stringify';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified, type Pluggable } from 'unified';
import { highlightRegistrations } from './highlightLanguages';
import { rehypeCloseRawText, remarkEndOpenHtmlBlocks } from './rawText';
import {
  CLOBBER_PREFIX,
  rehypeExternalLinks,
  rehypeFootnoteLinks,
  rehypeLowerCaseSchemes,
  rehypeMermaidBlocks,
  rehypeSourceLines,
} from './treeSteps';

export { rehypeExternalLinks, rehypeMermaidBlocks, rehypeSourceLines } from './treeSteps';

/** What `renderMarkdown` answers. */
export interface RenderResult {
  /** The rendered HTML, without a wrapper element. */
  html: string;
  /** Whether the HTML came from the cache. */
  cached: boolean;
  /** Milliseconds from the call's start to its end. */
  ms: number;
}

/** The MathML elements KaTeX writes, added to the sanitiser's allowed tags. */
export const MATHML_TAG_NAMES: readonly string[] = [
  'math',
  'semantics',
  'annotation',
  'mrow',
  'mi',
  'mn',
  'mo',
  'ms',
  'mspace',
  'mtext',
  'msup',
  'msub',
  'msubsup',
  'mfrac',
  'msqrt',
  'mroot',
  'munder',
  'mover',
  'munderover',
  'mmultiscripts',
  'mtable',
  'mtr',
  'mtd',
  'mstyle',
  'mpadded',
  'mphantom',
  'menclose',
  'maction',
];

const defaultAttributes = defaultSchema.attributes ?? {};

/** GitHub's sanitising rules, widened for math, footnotes, source lines, styles and classes. */
export const SANITIZE_SCHEMA = {
  ...defaultSchema,
  tagNames: [...(defaultSchema.tagNames ?? []), ...MATHML_TAG_NAMES],
  attributes: {
    ...defaultAttributes,
    '*': [
      ...(defaultAttributes['*'] ?? []),
      'className',
      'id',
      'ariaHidden',
      'style',
      'dataSourceLine',
      'dataFootnotes',
      'dataFootnoteRef',
      'dataFootnoteBackref',
      'ariaDescribedBy',
      'ariaLabel',
    ],
    input: ['type', 'checked', 'disabled'],
    img: ['src', 'alt', 'title', 'width', 'height', 'loading'],
    a: ['href', 'title', 'target', 'rel', 'dataFootnoteRef', 'dataFootnoteBackref', 'ariaDescribedBy'],
    section: ['dataFootnotes'],
    ol: ['start', 'type'],
    li: ['id'],
    th: ['colSpan', 'rowSpan', 'align', 'style'],
    td: ['colSpan', 'rowSpan', 'align', 'style'],
    math: ['xmlns', 'display'],
    annotation: ['encoding'],
    mstyle: ['displaystyle', 'scriptlevel'],
    menclose: ['notation'],
  },
  protocols: {
    ...defaultSchema.protocols,
    href: ['http', 'https', 'mailto', 'tel', 'asset'],
    src: ['http', 'https', 'data', 'asset'],
  },
  strip: ['script', 'style', 'iframe', 'object', 'embed', 'form', 'template', 'noscript'],
  clobberPrefix: CLOBBER_PREFIX,
  clobber: ['name', 'id'],
};

/**
 * The stages, in order. `beforeSlug` are read-only steps that the block-wise preview slips in to learn which
 * headings the slug step names; they change nothing in the output.
 */
export function pipelineStages(beforeSlug: Pluggable[] = []): Pluggable[] {
  return [
    remarkParse,
    remarkGfm,
    [remarkFrontmatter, ['yaml', 'toml']],
    remarkMath,
    remarkEndOpenHtmlBlocks,
    [remarkRehype, { allowDangerousHtml: true }],
    rehypeCloseRawText,
    rehypeRaw,
    rehypeLowerCaseSchemes,
    [rehypeSanitize, SANITIZE_SCHEMA],
    rehypeFootnoteLinks,
    ...beforeSlug,
    rehypeSlug,
    rehypeSourceLines,
    rehypeMermaidBlocks,
    [rehypeKatex, { errorColor: 'var(--danger)', strict: 'ignore', output: 'htmlAndMathml' }],
    [rehypeHighlight, { languages: highlightRegistrations(), detect: false }],
    rehypeExternalLinks,
    [rehypeStringify, { allowDangerousHtml: false }],
  ];
}

/** A new processor with every stage of the pipeline. */
export function createMarkdownProcessor() {
  return unified().use(pipelineStages() as Pluggable[]).freeze();
}

export type MarkdownProcessor = ReturnType<typeof createMarkdownProcessor>;

let processor: MarkdownProcessor | null = null;

/** The processor of this run, built on first use. */
export function getMarkdownProcessor(): MarkdownProcessor {
  processor ??= createMarkdownProcessor();
  return processor;
}

/** How many rendered texts the cache keeps. */
export const RENDER_CACHE_LIMIT = 40;
/**
 * The characters (texts and their HTML) the cache keeps besides the newest entry: forty exports of a large
 * document would otherwise keep forty versions of it and of its HTML for the rest of the run.
 */
export const RENDER_CACHE_CHARS = 8_000_000;

// Insertion order of a Map is its use order: a hit is moved to the end by deleting and setting it again.
const cache = new Map<string, string>();
let cachedChars = 0;

function forget(text: string) {
  const html = cache.get(text);
  if (html === undefined) return;
  cache.delete(text);
  cachedChars -= text.length + html.length;
}

/** The exact text as preformatted source, for when rendering failed. */
export const renderErrorHtml = (text: string) =>
  `<pre class="md-render-error">${text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;')}</pre>`;

/** Runs the whole pipeline over `text`; throws what a stage throws. */
export function renderUncached(text: string): string {
  const proc = getMarkdownProcessor();
  return String(proc.stringify(proc.runSync(proc.parse(text)) as Root));
}

/** Renders Markdown text to sanitised HTML through the cache. Never throws. */
export function renderMarkdown(text: string): RenderResult {
  const start = performance.now();
  const hit = cache.get(text);
  if (hit !== undefined) {
    cache.delete(text);
    cache.set(text, hit);
    return { html: hit, cached: true, ms: performance.now() - start };
  }
  let html: string;
  try {
    html = renderUncached(text);
  } catch (error) {
    console.error('[markdown] 渲染失败，降级为纯文本', error);
    return { html: renderErrorHtml(text), cached: false, ms: performance.now() - start };
  }
  forget(text);
  const chars = text.length + html.length;
  while (cache.size >= RENDER_CACHE_LIMIT || (cache.size > 0 && cachedChars + chars > RENDER_CACHE_CHARS)) {
    forget(cache.keys().next().value!);
  }
  cache.set(text, html);
  cachedChars += chars;
  return { html, cached: false, ms: performance.now() - start };
}

/** Empties the cache (tests only). */
export function clearRenderCache() {
  cache.clear();
  cachedChars = 0;
}
