// Turning HTML copied from a web page or a word processor into Markdown. The converter walks the tree
// that the engine's own HTML parser builds, so broken markup is repaired exactly as a browser would.

/**
 * Whether the HTML carries formatting worth converting. Paragraphs, spans, breaks and list items alone
 * do not count (every page wraps its plain text in them), nor do b/i/em/del tags with attributes, which
 * word processors put around ordinary text.
 */
export function isRichHtml(html: string): boolean {
  return RICH_TAG.test(html);
}

const RICH_TAG =
  /<(?:(?:h[1-6]|table|blockquote|img|strong|code|pre|ul|ol|hr)\b|a\s\w|(?:b|em|i|del)>\w)/i;

/** The HTML text as Markdown. */
export function htmlToMarkdown(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const el of doc.querySelectorAll('script, style, noscript')) el.remove();
  return tidy(convertChildren(doc.body)).replaceAll(CODE_LINE_GUARD, '').trim();
}

/** Trailing blanks off every line, then at most one empty line in a row. */
const tidy = (text: string) =>
  text
    .split('\n')
    .map((line) => line.replace(/\s+$/, ''))
    .join('\n')
    .replace(/\n{3,}/g, '\n\n');

/** The pipe table of a table element, or the empty text when it has no cells. */
export function tableToMarkdown(table: Element): string {
  const rows = Array.from(table.querySelectorAll('tr'));
  const cells = rows.map((row) => Array.from(row.children, cellText));
  const width = Math.max(0, ...cells.map((row) => row.length));
  if (width === 0) return '';
  const headerIndex = Math.max(0, rows.findIndex((row) => row.querySelector('th') !== null));
  const line = (row: string[]) =>
    `| ${[...row, ...Array<string>(width - row.length).fill('')].join(' | ')} |`;
  return [
    line(cells[headerIndex] ?? []),
    `| ${Array<string>(width).fill('---').join(' | ')} |`,
    ...cells.filter((_, index) => index !== headerIndex).map(line),
  ].join('\n');
}

const cellText = (cell: Element) =>
  convertChildren(cell).replace(/\n+/g, ' ').replaceAll('|', '\\|').trim();

// Ends every line of a code block while the tree is converted, so that the clean-up of blank lines and
// trailing blanks, meant for the seams between blocks, leaves the code's own spacing alone. A Unicode
// noncharacter: it never occurs in text that comes from outside.
const CODE_LINE_GUARD = '\uFDD0';

const block = (content: string) => `\n\n${content.trim()}\n\n`;

function convertChildren(node: Node): string {
  let out = '';
  for (const child of node.childNodes) out += convertNode(child);
  return out;
}

/** The converted content on one line: whitespace runs made single spaces, trimmed. */
const inlineText = (el: Element) => convertChildren(el).replace(/\s+/g, ' ').trim();

function convertNode(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return convertText((node as Text).data);
  if (node.nodeType !== Node.ELEMENT_NODE) return '';
  const el = node as Element;
  const tag = el.localName;
  switch (tag) {
    case 'script':
    case 'style':
    case 'noscript':
    case 'head':
      return '';
    case 'br':
      return '\n';
    case 'hr':
      return block('---');
    case 'h1':
    case 'h2':
    case 'h3':
    case 'h4':
    case 'h5':
    case 'h6':
      return block(`${'#'.repeat(Number(tag[1]))} ${inlineText(el)}`);
    case 'pre':
      return convertPre(el);
    case 'blockquote':
      return convertQuote(el);
    case 'ul':
    case 'ol':
      return convertList(el, tag === 'ol');
    case 'table': {
      const table = tableToMarkdown(el);
      return table ? block(table) : '\n\n';
    }
    case 'img':
      return convertImage(el);
    case 'a':
      return convertLink(el);
    case 'strong':
    case 'b':
      return wrapInline(convertChildren(el), '**');
    case 'em':
    case 'i':
      return wrapInline(convertChildren(el), '*');
    case 'del':
    case 's':
    case 'strike':
      return wrapInline(convertChildren(el), '~~');
    case 'mark':
      return wrapInline(convertChildren(el), '==');
    case 'sup':
      return wrapInline(convertChildren(el), '^');
    case 'sub':
      return wrapInline(convertChildren(el), '~');
    case 'code':
      return convertInlineCode(el);
    case 'p':
    case 'div':
    case 'section':
    case 'article':
    case 'figure':
    case 'figcaption': {
      const content = convertChildren(el);
      return /\S/.test(content) ? block(content) : '';
    }
    case 'span':
      // WebKit writes the ordinary spaces next to inline elements of a copied selection as no-break
      // spaces in spans of this class; they were plain spaces on the page.
      return el.classList.contains('Apple-converted-space')
        ? convertChildren(el).replaceAll('\u00a0', ' ')
        : convertChildren(el);
    default:
      return convertChildren(el);
  }
}

const CJK = '\u4e00-\u9fa5\u3000-\u303f';
const SPACE_BETWEEN_CJK = new RegExp(`([${CJK}])\\s+(?=[${CJK}])`, 'g');
// What a Markdown renderer would take for an HTML tag, comment or declaration, or for a character
// reference: escaped, so that a page that talks about "<details>" or "&amp;" pastes as that text.
const MARKUP_START = /<(?=[A-Za-z/!?])|&(?=#?[A-Za-z0-9]+;)/g;

function convertText(text: string): string {
  return text
    .replace(/[\t\r\n]+/g, ' ')
    .replace(/ {2,}/g, ' ')
    .replace(SPACE_BETWEEN_CJK, '$1')
    .replace(MARKUP_START, '\\$&');
}

/**
 * `content` between two `mark`s. Blanks at its edges stay outside the marks, where they keep the words
 * apart; inside, they would stop the marks from taking effect. Blank content leaves only a blank.
 */
function wrapInline(content: string, mark: string, closing = mark): string {
  const core = content.trim();
  if (!core) return content === '' ? '' : ' ';
  const before = /^\s/.test(content) ? ' ' : '';
  const after = /\s$/.test(content) ? ' ' : '';
  return `${before}${mark}${core}${closing}${after}`;
}

/** The longest run of backquotes in the text. */
function longestBackquoteRun(text: string): number {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  return longest;
}

function convertInlineCode(el: Element): string {
  const raw = (el.textContent ?? '').replace(/\n/g, ' ');
  const code = raw.trim();
  if (!code) return wrapInline(raw, '');
  // A fence longer than any run inside; a space keeps a backquote at an edge from joining the fence.
  const fence = '`'.repeat(longestBackquoteRun(code) + 1);
  const pad = code.startsWith('`') || code.endsWith('`') ? ' ' : '';
  return wrapInline(raw, `${fence}${pad}`, `${pad}${fence}`);
}

function convertPre(el: Element): string {
  const code = el.querySelector('code') ?? el;
  const language = /language-([\w+#-]+)/.exec(code.getAttribute('class') ?? '')?.[1] ?? '';
  const text = (code.textContent ?? '').replace(/\n+$/, '');
  const fence = '`'.repeat(Math.max(3, longestBackquoteRun(text) + 1));
  const body = text
    .split('\n')
    .map((line) => line + CODE_LINE_GUARD)
    .join('\n');
  return block(`${fence}${language}\n${body}\n${fence}`);
}

function convertQuote(el: Element): string {
  const content = tidy(convertChildren(el)).trim();
  if (!content) return '';
  return block(
    content
      .split('\n')
      .map((line) => `> ${line}`.replace(/\s+$/, ''))
      .join('\n'),
  );
}

const CHECKBOX = 'input[type="checkbox" i]';

/** The item's own checkbox: one inside a nested list belongs to that list's item. */
function ownCheckbox(item: Element): Element | null {
  for (const box of item.querySelectorAll(CHECKBOX)) {
    const list = box.parentElement?.closest('ul, ol');
    if (!list || !item.contains(list)) return box;
  }
  return null;
}

function listStart(list: Element): number {
  const start = list.getAttribute('start')?.trim() ?? '';
  return /^\d{1,9}$/.test(start) ? Number(start) : 1;
}

function convertList(list: Element, ordered: boolean): string {
  const items = Array.from(list.children).filter((child) => child.localName === 'li');
  if (items.length === 0) return '';
  let number = ordered ? listStart(list) : 0;
  let out = '\n';
  for (const item of items) {
    const className = item.getAttribute('class') ?? '';
    const checkbox = ownCheckbox(item);
    const isTask =
      className.includes('task-list-item') || className.includes('contains-task-list') || checkbox !== null;
    const marker = isTask
      ? `- [${checkbox?.hasAttribute('checked') ? 'x' : ' '}] `
      : ordered
        ? `${number}. `
        : '- ';
    // Continuation lines go under the item's text: an ordered marker is wider than the two spaces that
    // serve a bullet, and a nested list indented less would fall out of its item.
    const indent = ' '.repeat(isTask || !ordered ? 2 : marker.length);
    out += `${marker}${convertChildren(item).trim().replace(/\n/g, `\n${indent}`)}\n`;
    number += 1;
  }
  return out;
}

function convertImage(el: Element): string {
  const src = el.getAttribute('src');
  if (!src || src.startsWith('data:image/svg')) return '';
  const title = el.getAttribute('title');
  return `![${el.getAttribute('alt') ?? ''}](${src}${title ? ` "${title}"` : ''})`;
}

// What CommonMark accepts between angle brackets as an address: a scheme, a colon, no blanks or brackets.
const AUTOLINK_TARGET = /^[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\s<>]*$/;

function convertLink(el: Element): string {
  const href = el.getAttribute('href');
  const content = convertChildren(el).replace(/\s+/g, ' ');
  const text = content.trim();
  if (!href || /^\s*javascript:/i.test(href)) return wrapInline(content, '');
  // A relative address in angle brackets would read as an HTML tag ("<details>"), not as a link.
  if (text === href && AUTOLINK_TARGET.test(href)) return `<${href}>`;
  return wrapInline(content, '[', `](${href})`) || `[${href}](${href})`;
}
