// What an export is made of: its title, the body the in-app views show, and the standalone page.
import { parseFrontMatter } from '../render/frontMatter';
import { renderMarkdown } from '../render/pipeline';
import { exportCss, mathCss } from './styleSheets';

/** Replaces &, <, > and " by their character references. */
export function escapeHtml(text: string): string {
  return text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
}

const MARKDOWN_SUFFIX = /\.(md|markdown)$/i;

/** The tab's name without a final ".md" or ".markdown". */
export const stemOf = (name: string) => name.replace(MARKDOWN_SUFFIX, '');

// A "#" at a line's start, white space (line breaks too), then the rest of that line.
const FIRST_HEADING = /^#\s+(.+)$/m;

/** The front matter's title (else its name), else the first level-one heading, else the tab's name. */
export function exportTitle(text: string, name: string): string {
  const { data } = parseFrontMatter(text);
  const value = data.title ?? data.name;
  if (typeof value === 'string' && value.trim() !== '') return value.trim();
  const heading = FIRST_HEADING.exec(text);
  if (heading) return heading[1]!.trim();
  return stemOf(name);
}

/** The title as a heading, then the rendered document. */
export function renderExportBody(text: string, name: string): string {
  return `<h1>${escapeHtml(exportTitle(text, name))}</h1>\n${renderMarkdown(text).html}`;
}

/** A page that opens on its own: the math and export style sheets inline, the rendered document. */
export function buildStandaloneHtml(text: string, name: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="zh-CN">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${escapeHtml(exportTitle(text, name))}</title>`,
    `<style>${mathCss}</style>`,
    `<style>${exportCss}</style>`,
    '</head>',
    '<body class="export-root">',
    renderMarkdown(text).html,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
