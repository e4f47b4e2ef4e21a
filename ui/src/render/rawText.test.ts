import { beforeEach, describe, expect, it } from 'vitest';
import { buildStandaloneHtml } from '../export/document';
import { BlockRenderer, joinBlocks } from './blockRender';
import { clearRenderCache, renderMarkdown, renderUncached } from './pipeline';
import { closeRawText } from './rawText';

beforeEach(() => clearRenderCache());

// Each text leaves a raw-text element open before the heading "After"; the heading must still render.
const LEFT_OPEN: ReadonlyArray<readonly [string, string]> = [
  ['a style block', '<style>\nbody { color: red }\n\n# After'],
  ['a style block indented, at the end of a list item', '- item\n\n  <style>\n\n# After'],
  ['a script block', 'x\n\n<script>\nlet a = 1;\n\n# After'],
  ['a textarea block', '<textarea>\n\n# After'],
  ['an inline title', 'a <title> b\n\n# After'],
  ['a title block', '<title>\n\n# After'],
  ['an inline style', 'a <style> b\n\n# After'],
  ['xmp', '<xmp>\n\n# After'],
  ['noscript', 'a <noscript>\n\n# After'],
  ['iframe', '<iframe src="https://x.test">\n\n# After'],
  ['noembed and noframes', '<noembed>\n\n<noframes>\n\n# After'],
  ['plaintext', '<plaintext>\n\n# After'],
  ['a self-closed title', 'a <title/> b\n\n# After'],
  ['a second open style after a first', '<style>\n\n<style>\n\n# After'],
];

describe('raw elements left open', () => {
  it.each(LEFT_OPEN)('do not swallow the rest of the preview: %s', (_name, text) => {
    const html = renderMarkdown(text).html;
    expect(html).toContain('<h1 id="after"');
    expect(html).not.toMatch(/<(style|title|script|textarea|xmp|noscript|iframe|noembed|noframes|plaintext)\b/i);
  });

  it.each(LEFT_OPEN)('render block by block as a whole: %s', (_name, text) => {
    expect(joinBlocks(new BlockRenderer().render(text))).toBe(renderUncached(text));
  });

  it('keep their lines for what follows', () => {
    expect(renderMarkdown('<style>\na\n\n\n# After\n\ntext').html).toContain('<h1 id="after" data-source-line="5">');
  });

  it('leave closed elements and their text alone', () => {
    expect(closeRawText('<title>a</title> <style>b</style>')).toBe('<title>a</title> <style>b</style>');
    expect(renderMarkdown('<style>\nbody{}\n</style>\n\n# After').html.trim()).toBe('<h1 id="after" data-source-line="5">After</h1>');
  });

  it('do not swallow the rest of the exported page', () => {
    const page = buildStandaloneHtml('intro <title> oops\n\n# After\n\nthe rest', 'doc.md');
    expect(page).toContain('<h1 id="after"');
    expect(page).toContain('the rest');
  });
});
