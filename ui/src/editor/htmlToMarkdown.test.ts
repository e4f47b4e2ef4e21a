import rehypeRaw from 'rehype-raw';
import rehypeStringify from 'rehype-stringify';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { describe, expect, it } from 'vitest';
import { htmlToMarkdown, isRichHtml, tableToMarkdown } from './htmlToMarkdown';

describe('isRichHtml', () => {
  it.each([
    ['<p>one <strong>two</strong></p>', true],
    ['<H2>Title</H2>', true],
    ['<table class="x"><tr><td>1</td></tr></table>', true],
    ['<img src="a.png">', true],
    ['<a href="https://example.com">x</a>', true],
    ['<b>bold</b>', true],
    ['<em>it</em>', true],
    ['<del>gone</del>', true],
    ['<code>x</code>', true],
    ['<hr/>', true],
    ['<p>plain</p><div><span>text</span><br></div>', false],
    ['<header>x</header><tablet>x</tablet><imgs>x</imgs><bold>x</bold>', false],
    ['<b style="font-weight:normal">word</b>', false],
    ['<i> spaced</i>', false],
    ['<a>no attributes</a>', false],
    ['<li>item</li><u>u</u><mark>m</mark><sup>1</sup><sub>2</sub>', false],
  ])('%s → %s', (html, rich) => {
    expect(isRichHtml(html)).toBe(rich);
  });
});

/** One row of a conversion table: a label, the HTML, the Markdown it must give. */
const converts = (_: string, html: string, markdown: string) => {
  expect(htmlToMarkdown(html)).toBe(markdown);
};

describe('htmlToMarkdown', () => {
  it.each([
    ['a paragraph with a bold word', '<p>one <b>two</b> three</p>', 'one **two** three'],
    ['headings of every level', '<h1>A</h1><h3> B\n  c </h3><h6>D</h6>', '# A\n\n### B c\n\n###### D'],
    ['blocks meet with one empty line', '<p>a</p>\n  <div>b</div>\n<section><p>c</p></section>', 'a\n\nb\n\nc'],
    ['empty blocks vanish', '<p> </p><div>\n</div><p>x</p>', 'x'],
    ['emphasis, strike, mark, sup, sub', '<em>e</em> <del>d</del> <s>s</s> <mark>m</mark> x<sup>2</sup> H<sub>2</sub>O',
      '*e* ~~d~~ ~~s~~ ==m== x^2^ H~2~O'],
    ['blank emphasis gives nothing', '<p>a<strong> </strong>b</p>', 'a b'],
    ['blanks at the edges of emphasis stay between the words', '<p>Hello<b> world </b>again</p>', 'Hello **world** again'],
    ['a line break', '<p>one<br>two</p>', 'one\ntwo'],
    ['a rule', '<p>a</p><hr><p>b</p>', 'a\n\n---\n\nb'],
    ['comments and scripts are dropped', '<p>a<!-- note --><script>alert(1)</script><style>p{}</style>b</p>', 'ab'],
    ['Chinese characters split by a space join', '<p>中文 字符。  中 文 字, English 与 中文</p>', '中文字符。中文字, English 与中文'],
    ['whitespace runs become one space', '<p>a \t\n  b</p>', 'a b'],
    ['spaces the engine kept as no-break spaces are spaces again',
      '<p>Run<span class="Apple-converted-space">\u00a0</span><code>x</code> a\u00a0b</p>', 'Run `x` a\u00a0b'],
  ])('%s', converts);

  it.each([
    ['a link', '<a href="https://x.org/a">the site</a>', '[the site](https://x.org/a)'],
    ['a link whose text is its address', '<a href="https://x.org">https://x.org</a>', '<https://x.org>'],
    ['a relative link whose text is its address', '<a href="details">details</a>', '[details](details)'],
    ['a link without text', '<a href="https://x.org"></a>', '[https://x.org](https://x.org)'],
    ['a script address keeps only the text', 'see <a href=" JavaScript:alert(1)">this</a> now', 'see this now'],
    ['a link without address', '<a name="top">Top</a> of page', 'Top of page'],
    ['blanks inside a link stay outside it', '<p>see<a href="/x"> here </a>now</p>', 'see [here](/x) now'],
    ['an image with title', '<img src="pic.png" alt="A cat" title="Cat">', '![A cat](pic.png "Cat")'],
    ['an image without alt, relative address kept', '<img src="../img/p.jpg">', '![](../img/p.jpg)'],
    ['an SVG data image is dropped', '<p>x<img src="data:image/svg+xml;base64,AAAA">y</p>', 'xy'],
    ['an image without address is dropped', '<p>x<img alt="a">y</p>', 'xy'],
  ])('%s', converts);

  it.each([
    ['unordered', '<ul><li>a</li><li>b</li></ul>', '- a\n- b'],
    ['ordered from its start', '<ol start="3"><li>c</li><li>d</li></ol>', '3. c\n4. d'],
    ['ordered without start', '<ol><li>a</li></ol>', '1. a'],
    ['a start that is no number counts from 1', '<ol start="x"><li>a</li></ol>', '1. a'],
    ['non-item children are ignored', '<ul><p>stray</p><li>a</li></ul>', '- a'],
    ['task items', '<ul><li><input type="checkbox" checked> done</li><li><input type="checkbox"> open</li></ul>',
      '- [x] done\n- [ ] open'],
    ['a task item by its class, in an ordered list', '<ol><li class="task-list-item">t</li><li>u</li></ol>', '- [ ] t\n2. u'],
    ['a nested bullet list', '<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li><li>d</li></ul>', '- a\n  - b\n    - c\n- d'],
    ['a list nested in an ordered item sits under its text', '<ol start="9"><li>a<ul><li>b</li></ul></li><li>c</li></ol>',
      '9. a\n   - b\n10. c'],
    ['a nested task does not make its parent a task',
      '<ul><li>parent<ul><li><input type="checkbox" checked> child</li></ul></li></ul>', '- parent\n  - [x] child'],
    ['paragraphs inside an item', '<ul><li><p>one</p><p>two</p></li></ul>', '- one\n\n  two'],
    ['a list after a paragraph', '<p>intro</p><ul><li>a</li></ul><p>after</p>', 'intro\n\n- a\n\nafter'],
  ])('list: %s', converts);

  it.each([
    ['one level', '<blockquote><p>a</p><p>b</p></blockquote>', '> a\n>\n> b'],
    ['nested', '<blockquote>out<blockquote>in</blockquote></blockquote>', '> out\n>\n> > in'],
    ['empty', '<blockquote> </blockquote><p>x</p>', 'x'],
  ])('quote: %s', converts);

  it.each([
    ['with its language', '<pre><code class="hljs language-js">let a = 1;\n\n</code></pre>', '```js\nlet a = 1;\n```'],
    ['markup inside the code is ignored', '<pre><span>a &lt; b</span>\n<b>c</b></pre>', '```\na < b\nc\n```'],
    ['blank lines and indentation inside code are kept',
      '<pre><code>def a():\n    pass  \n\n\ndef b():\n    pass</code></pre>', '```\ndef a():\n    pass  \n\n\ndef b():\n    pass\n```'],
    ['a fence longer than the backquotes inside', '<pre><code>```md\nx\n```</code></pre>', '````\n```md\nx\n```\n````'],
    ['inside a quote', '<blockquote><pre>a\n\nb</pre></blockquote>', '> ```\n> a\n> \n> b\n> ```'],
  ])('code block: %s', converts);

  it.each([
    ['plain', '<p>run <code>npm ci</code> now</p>', 'run `npm ci` now'],
    ['line breaks become spaces', '<code>a\nb</code>', '`a b`'],
    ['empty gives nothing', '<p>a<code> </code>b</p>', 'a b'],
    ['a backquote inside', '<code>a`b</code>', '``a`b``'],
    ['a backquote at the edge', '<code>`x`</code>', '`` `x` ``'],
    ['markup-like text stays literal', '<code>&lt;div&gt;</code>', '`<div>`'],
  ])('inline code: %s', converts);

  it.each([
    ['a tag named in text', '<p>Use the &lt;details&gt; element.</p>', 'Use the \\<details> element.'],
    ['a script tag in text', '<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>', '\\<script>alert(1)\\</script>'],
    ['a character reference in text', '<p>write &amp;amp; or &amp;#169;</p>', 'write \\&amp; or \\&#169;'],
    ['comparisons are left alone', '<p>a &lt; b &amp; c</p>', 'a < b & c'],
  ])('escaping: %s', converts);

  it('keeps the text of pages that talk about markup when rendered', async () => {
    const html =
      '<h2>The &lt;details&gt; tag</h2>\n<p>Wrap it in <b>&lt;summary&gt;</b>, never &lt;script&gt; &amp;copy; ' +
      '<a href="details">details</a> &lt;!-- x --&gt;.</p>\n<ul><li>1 &lt; 2</li></ul>';
    expect(await renderedText(htmlToMarkdown(html))).toBe(textOf(html));
  });
});

describe('tableToMarkdown', () => {
  const table = (html: string) => {
    const doc = new DOMParser().parseFromString(`<table>${html}</table>`, 'text/html');
    return tableToMarkdown(doc.querySelector('table')!);
  };

  it.each([
    ['header cells and a short row', '<tr><th>A</th><th>B</th></tr><tr><td>1</td></tr>',
      '| A | B |\n| --- | --- |\n| 1 |  |'],
    ['the first row is the header without th', '<tr><td>x</td><td>y</td></tr><tr><td>1</td><td>2</td></tr>',
      '| x | y |\n| --- | --- |\n| 1 | 2 |'],
    ['the th row is the header wherever it stands', '<tr><td>pre</td></tr><tr><th>H</th><th>I</th></tr><tr><td>1</td></tr>',
      '| H | I |\n| --- | --- |\n| pre |  |\n| 1 |  |'],
    ['ragged rows fill up to the widest', '<tr><td>a</td></tr><tr><td>b</td><td>c</td><td>d</td></tr>',
      '| a |  |  |\n| --- | --- | --- |\n| b | c | d |'],
    ['pipes and line breaks in cells', '<tr><td>a|b</td><td><p>one</p><p>two</p></td><td>x<br>y</td></tr>',
      '| a\\|b | one two | x y |\n| --- | --- | --- |'],
    ['formatting inside cells', '<thead><tr><th><b>Name</b></th></tr></thead><tbody><tr><td><a href="/u">u</a></td></tr></tbody>',
      '| **Name** |\n| --- |\n| [u](/u) |'],
    ['no rows', '<caption>c</caption>', ''],
    ['rows without cells', '<tr></tr>', ''],
  ])('%s', (_, html, markdown) => {
    expect(table(html)).toBe(markdown);
  });

  it('stands as a block between paragraphs', () => {
    expect(htmlToMarkdown('<p>a</p><table><tr><th>h</th></tr><tr><td>1</td></tr></table><p>b</p>')).toBe(
      'a\n\n| h |\n| --- |\n| 1 |\n\nb',
    );
  });
});

/** The visible text of HTML, blanks normalised. */
function textOf(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return (doc.body.textContent ?? '').replace(/\s+/g, ' ').trim();
}

async function renderedText(markdown: string): Promise<string> {
  const html = await unified()
    .use(remarkParse)
    .use(remarkGfm)
    .use(remarkRehype, { allowDangerousHtml: true })
    .use(rehypeRaw)
    .use(rehypeStringify)
    .process(markdown);
  return textOf(String(html));
}
