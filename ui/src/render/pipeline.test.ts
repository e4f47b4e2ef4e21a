import { beforeEach, describe, expect, it } from 'vitest';
import { clearRenderCache, RENDER_CACHE_CHARS, RENDER_CACHE_LIMIT, renderMarkdown } from './pipeline';

const html = (text: string) => renderMarkdown(text).html;

beforeEach(() => clearRenderCache());

describe('sanitising', () => {
  it.each([
    ['a raw script with its content', 'a\n\n<script>alert(1)</script>\n\nb', /script|alert/],
    ['a raw style element with its content', '<style>body{color:red}</style>\n\nx', /<style|color:red/],
    ['an iframe', '<iframe src="https://x.test"></iframe>', /iframe/],
    ['an object and an embed', '<object data="x"></object><embed src="y">', /object|embed/],
    ['a form', '<form action="/x"><input name="q"></form>', /<form/],
    ['event handlers', '<img src="a.png" onerror="alert(1)"> <a href="#" onclick="x()">l</a>', /onerror|onclick/],
    ['a javascript: link', '[x](javascript:alert(1))', /href/],
    ['a javascript: link written in capitals', '<a href="JavaScript:alert(1)">x</a>', /href/],
    ['a file: image', '![x](file:///etc/passwd)', /src=/],
    ['the `u` and `mark` elements (replaced by their text)', '<u>under</u> <mark>marked</mark>', /<u>|<mark>/],
  ])('removes %s', (_name, text, forbidden) => {
    expect(html(text)).not.toMatch(forbidden);
  });

  it.each([
    ['MathML', '$x^2$', ['<math', '<msup>', '<annotation encoding="application/x-tex">']],
    ['task lists', '- [x] done\n- [ ] open', ['<input type="checkbox" checked disabled>', 'class="contains-task-list"']],
    ['footnotes', 'a[^n]\n\n[^n]: note', ['data-footnote-ref', 'data-footnotes', 'data-footnote-backref']],
    ['styles and classes on any element', '<p style="color: red" class="x y">t</p>', ['style="color: red"', 'class="x y"']],
    ['sub, sup, kbd, details and summary', '<sub>1</sub><sup>2</sup><kbd>K</kbd><details><summary>s</summary>d</details>', ['<sub data-source-line="1">1</sub>', '<sup data-source-line="1">2</sup>', '<kbd data-source-line="1">K</kbd>', '<details data-source-line="1">', '<summary data-source-line="1">s</summary>']],
    ['a data: image', '![x](data:image/png;base64,AAAA)', ['src="data:image/png;base64,AAAA"']],
    ['an absolute local image path', '![x](/home/u/a.png)', ['src="/home/u/a.png"']],
    ['an asset: image', '![x](asset://localhost/%2Fa.png)', ['src="asset://localhost/%2Fa.png"']],
    ['a link whose scheme is written in capitals', '[a](HTTPS://X.COM)', ['href="https://X.COM"', 'target="_blank"']],
    ['an image whose scheme is written in capitals', '![a](HTTP://X.COM/i.png)', ['src="http://X.COM/i.png"']],
  ])('keeps %s', (_name, text, wanted) => {
    const out = html(text);
    for (const piece of wanted) expect(out).toContain(piece);
  });

  it('prefixes raw ids and names but not heading slugs, and counts repeated headings', () => {
    const out = html('<a id="top" name="n"></a>\n\n# Hello World\n\n# Hello World');
    expect(out).toContain('id="md-top"');
    expect(out).toContain('name="md-n"');
    expect(out).toContain('<h1 id="hello-world" data-source-line="3">');
    expect(out).toContain('<h1 id="hello-world-1" data-source-line="5">');
  });
});

describe('links', () => {
  it.each([
    ['https in capitals', '[a](HTTPS://EXAMPLE.COM)', true],
    ['http', '<http://example.com>', true],
    ['mailto', '[m](mailto:a@b.c)', false],
    ['a fragment', '[f](#x)', false],
  ])('%s: new-window attributes %s', (_name, text, external) => {
    const out = html(text);
    expect(out.includes('target="_blank" rel="noopener noreferrer nofollow"')).toBe(external);
  });

  it('joins footnote references and notes under the prefixed ids', () => {
    const out = html('Text[^a] and again[^a].\n\n[^a]: The note.');
    expect(out).toContain('<a href="#md-user-content-fn-a" id="md-user-content-fnref-a" data-footnote-ref="" aria-describedby="md-footnote-label"');
    expect(out).toContain('id="md-user-content-fnref-a-2"');
    expect(out).toContain('<li id="md-user-content-fn-a"');
    expect(out).toContain('href="#md-user-content-fnref-a" data-footnote-backref=""');
    expect(out).toContain('<h2 class="sr-only" id="md-footnote-label"');
  });
});

describe('blocks of the pipeline', () => {
  it('writes a diagram block as the placeholder with its text, byte for byte', () => {
    expect(html('```mermaid\ngraph TD\n  A-->B & C\n```')).toBe(
      '<div class="mermaid-block" data-mermaid="true"><pre class="mermaid">graph TD\n  A-->B &#x26; C\n</pre></div>',
    );
  });

  it('treats a capitalised Mermaid fence as plain code', () => {
    expect(html('```Mermaid\ngraph\n```')).toBe(
      '<pre data-source-line="1"><code class="hljs language-Mermaid" data-source-line="1">graph\n</code></pre>',
    );
  });

  it.each([
    ['js highlighted with javascript', '```js\nconst a = 1;\n```', 'class="hljs language-js"', true],
    ['an unknown word stays plain', '```nolang\nx = 1\n```', 'class="hljs language-nolang"', false],
    ['no word, no class', '```\nx\n```', '<code data-source-line="1">', false],
  ])('%s', (_name, text, classes, highlighted) => {
    const out = html(text);
    expect(out).toContain(classes);
    expect(out.includes('hljs-')).toBe(highlighted);
  });

  it('renders math inline and in display style, and an invalid formula in the danger colour', () => {
    const out = html('$a$ and\n\n$$\nb\n$$\n\n```math\nc\n```\n\n$\\frac$\n\nafter');
    expect(out).toContain('<span class="katex">');
    expect(out.match(/katex-display/g)?.length).toBe(2);
    expect(out).toContain('color:var(--danger)');
    expect(out).toContain('<p data-source-line="13">after</p>');
  });

  it('leaves front matter out and counts its lines', () => {
    expect(html('---\ntitle: x\n---\n\n# H')).toBe('<h1 id="h" data-source-line="5">H</h1>');
    expect(html('+++\ntitle = "x"\n+++\nbody')).toBe('<p data-source-line="4">body</p>');
  });

  it('strikes through with one tilde and keeps == and ^ literal', () => {
    expect(html('~a~ ==b== ^c^')).toBe('<p data-source-line="1"><del data-source-line="1">a</del> ==b== ^c^</p>');
  });
});

describe('the cache', () => {
  it('answers the empty text, and a repeated text, from the cache', () => {
    expect(renderMarkdown('')).toMatchObject({ html: '', cached: false });
    expect(renderMarkdown('')).toMatchObject({ html: '', cached: true });
  });

  it(`evicts the least recently used of ${RENDER_CACHE_LIMIT + 1} texts`, () => {
    const texts = Array.from({ length: RENDER_CACHE_LIMIT + 1 }, (_, i) => `text ${i}`);
    for (const text of texts) renderMarkdown(text);
    expect(renderMarkdown(texts[0]!).cached).toBe(false);

    clearRenderCache();
    for (const text of texts.slice(0, RENDER_CACHE_LIMIT)) renderMarkdown(text);
    expect(renderMarkdown(texts[0]!).cached).toBe(true); // renewed just before the 41st
    renderMarkdown(texts[RENDER_CACHE_LIMIT]!);
    expect(renderMarkdown(texts[0]!).cached).toBe(true);
    expect(renderMarkdown(texts[1]!).cached).toBe(false);
  });

  it('keeps large texts up to a bound in characters, and always the newest', () => {
    // Each text and its HTML take a little over a third of the bound.
    const large = (n: number) => `${n}${'x'.repeat(Math.floor(RENDER_CACHE_CHARS / 6))}`;
    renderMarkdown('small');
    for (const n of [1, 2, 3]) renderMarkdown(large(n));
    expect(renderMarkdown(large(3)).cached).toBe(true);
    expect(renderMarkdown(large(2)).cached).toBe(true);
    expect(renderMarkdown(large(1)).cached).toBe(false);
    expect(renderMarkdown('small').cached).toBe(false);

    const huge = 'y'.repeat(RENDER_CACHE_CHARS);
    renderMarkdown(huge);
    expect(renderMarkdown(huge).cached).toBe(true);
    expect(renderMarkdown(large(2)).cached).toBe(false);
  }, 60_000);
});
