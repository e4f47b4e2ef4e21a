import { describe, expect, it, vi } from 'vitest';
import { codeLanguageOf, copyCodeBlock, countCodeLines, decorateCodeBlocks } from './codeBlocks';
import { renderMarkdown } from './pipeline';
import { resolvePreviewImages } from './previewImages';

const page = (markdown: string) => {
  const div = document.createElement('div');
  div.innerHTML = renderMarkdown(markdown).html;
  return div;
};

describe('code blocks', () => {
  it.each([
    ['', 0],
    ['a', 1],
    ['a\n', 1],
    ['a\nb', 2],
    ['a\r\nb\r\n', 2],
    ['\n\n', 2],
  ])('%j has %i lines', (text, lines) => {
    expect(countCodeLines(text)).toBe(lines);
  });

  it('decorates a fenced block with its language, a copy button and a gutter, once', () => {
    const div = page('```js\nlet a;\nlet b;\n```');
    expect(decorateCodeBlocks(div)).toBe(1);
    expect(decorateCodeBlocks(div)).toBe(0);
    expect(div.querySelector('.code-lang')?.textContent).toBe('js');
    expect(div.querySelector('.code-copy')?.textContent).toBe('复制');
    expect(div.querySelector('.code-gutter')?.textContent).toBe('1\n2');
    expect(div.querySelector('.code-body > pre > code')).not.toBeNull();
  });

  it.each([
    ['a one-line block', '```\none\n```', true, false],
    ['a block of 2001 lines', '```\n' + 'x\n'.repeat(2001) + '```', true, false],
    ['a diagram', '```mermaid\ngraph TD\n```', false, false],
  ])('%s: decorated %s, gutter %s', (_name, markdown, decorated, gutter) => {
    const div = page(markdown);
    decorateCodeBlocks(div);
    expect(div.querySelector('.code-block') !== null).toBe(decorated);
    expect(div.querySelector('.code-gutter') !== null).toBe(gutter);
  });

  it('leaves the render-error block alone', () => {
    const div = document.createElement('div');
    div.innerHTML = '<pre class="md-render-error"><code>x</code></pre>';
    expect(decorateCodeBlocks(div)).toBe(0);
  });

  it('reads the language from "language-" or "lang-" classes', () => {
    const div = document.createElement('div');
    div.innerHTML = '<pre><code class="hljs lang-py">x</code></pre><pre><code>y</code></pre>';
    const [a, b] = div.querySelectorAll('pre');
    expect([codeLanguageOf(a!), codeLanguageOf(b!)]).toEqual(['py', '']);
  });

  it('shows the copy result for 1600 ms after the last click', async () => {
    vi.useFakeTimers();
    try {
      const writeText = vi.fn().mockResolvedValue(undefined);
      vi.stubGlobal('navigator', { clipboard: { writeText } });
      const button = document.createElement('button');
      await copyCodeBlock(button, 'code');
      expect([button.textContent, button.className]).toEqual(['已复制', 'copied']);
      vi.advanceTimersByTime(1000);
      await copyCodeBlock(button, 'code');
      vi.advanceTimersByTime(1000);
      expect(button.textContent).toBe('已复制');
      vi.advanceTimersByTime(600);
      expect([button.textContent, button.className]).toEqual(['复制', '']);
      expect(writeText).toHaveBeenCalledWith('code');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('local images', () => {
  it.each([
    ['relative to the document', 'img/a b.png', '/docs', 'asset://localhost/%2Fdocs%2Fimg%2Fa%20b.png'],
    ['with "./", escapes and CJK', './%E5%9B%BE%20%E7%89%87.png', '/d', `asset://localhost/${encodeURIComponent('/d/图 片.png')}`],
    ['absolute', '/home/u/pic.png', null, 'asset://localhost/%2Fhome%2Fu%2Fpic.png'],
    ['backslashes', 'img\\a.png', '/d', 'asset://localhost/%2Fd%2Fimg%2Fa.png'],
  ])('%s', (_name, src, folder, expected) => {
    const div = document.createElement('div');
    const img = document.createElement('img');
    img.setAttribute('src', src);
    div.append(img);
    resolvePreviewImages(div, folder);
    expect(img.getAttribute('src')).toBe(expected);
    expect(img.classList.contains('img-loading')).toBe(true);
    img.dispatchEvent(new Event('error'));
    expect(img.className).toBe('img-missing');
    expect(img.alt).toMatch(/^图片加载失败：/);
  });

  it.each([
    ['a web address', 'https://x.test/a.png', '/d'],
    ['a data address', 'data:image/png;base64,AA', '/d'],
    ['an asset address', 'asset://localhost/%2Fa', '/d'],
    ['a network path', '//host/a.png', '/d'],
    ['a relative path in an untitled document', 'a.png', null],
  ])('leaves %s as written', (_name, src, folder) => {
    const div = document.createElement('div');
    div.innerHTML = `<img src="${src}">`;
    resolvePreviewImages(div, folder);
    expect(div.querySelector('img')!.getAttribute('src')).toBe(src);
    expect(div.querySelector('img')!.className).toBe('');
  });
});
