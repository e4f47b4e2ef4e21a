import { describe, expect, it } from 'vitest';
import { buildStandaloneHtml, escapeHtml, exportTitle, renderExportBody } from './document';

describe('exportTitle', () => {
  it.each([
    ['front-matter title, trimmed', '---\ntitle: " Report "\n---\n# Heading', 'a.md', 'Report'],
    ['front-matter name when there is no title', '---\nname: Notes of May\n---\n# Heading', 'a.md', 'Notes of May'],
    ['a blank title falls through to the heading', '---\ntitle: "  "\n---\n# Heading', 'a.md', 'Heading'],
    ['a title that is not text falls through', '---\ntitle: 42\n---\ntext', 'plan.md', 'plan'],
    ['unreadable front matter falls through', '---\n: [\n---\n# Fallback', 'a.md', 'Fallback'],
    ['the first level-one heading', 'intro\n# Intro \n# Second', 'a.md', 'Intro'],
    ['"#Title" and "## Sub" are not titles', '#Title\n## Sub\ntext', 'notes.MD', 'notes'],
    ['white space may run over a line break', '#\nTitle on the next line', 'a.md', 'Title on the next line'],
    ['".markdown" goes, any case', 'plain', 'Draft.MarkDown', 'Draft'],
    ['other suffixes stay', 'plain', 'notes.txt', 'notes.txt'],
    ['only a final suffix goes', 'plain', 'a.md.bak', 'a.md.bak'],
  ])('%s', (_case, text, name, title) => {
    expect(exportTitle(text, name)).toBe(title);
  });
});

describe('escapeHtml', () => {
  it.each([
    ['<b>&', '&lt;b&gt;&amp;'],
    ['"quoted"', '&quot;quoted&quot;'],
    ['&lt;', '&amp;lt;'],
    ["it's", "it's"],
  ])('%s', (text, escaped) => {
    expect(escapeHtml(text)).toBe(escaped);
  });
});

describe('renderExportBody', () => {
  it('leads with the escaped title, then the document with its own heading', () => {
    const body = renderExportBody('# Intro\n\ntext', 'a.md');
    expect(body.startsWith('<h1>Intro</h1>\n')).toBe(true);
    expect(body.match(/<h1[ >]/g)).toHaveLength(2);
    expect(renderExportBody('---\ntitle: <b>&\n---\nx', 'a.md')).toMatch(/^<h1>&lt;b&gt;&amp;<\/h1>/);
  });
});

describe('buildStandaloneHtml', () => {
  const page = buildStandaloneHtml('---\ntitle: A <Report>\n---\n# Body heading\n\n$E=mc^2$\n\n| a |\n|---|\n| 1 |\n', 'r.md');
  const lines = page.split('\n');

  it('is a whole page line by line, ending with a line feed', () => {
    expect(lines.slice(0, 6)).toEqual([
      '<!DOCTYPE html>',
      '<html lang="zh-CN">',
      '<head>',
      '<meta charset="utf-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      '<title>A &lt;Report&gt;</title>',
    ]);
    expect(page.endsWith('</body>\n</html>\n')).toBe(true);
    expect(page).toContain('\n</head>\n<body class="export-root">\n');
  });

  it('carries the math and export style sheets inline, the fonts relative to the page', () => {
    const styles = [...page.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => m[1]!);
    expect(styles).toHaveLength(2);
    expect(styles[0]).toContain('.katex');
    expect(styles[0]).toMatch(/url\(fonts\/KaTeX_/);
    expect(styles[1]).toContain('.export-root');
    expect(styles[1]).toContain('max-width: 820px');
  });

  it('refers to nothing of the app: no origin, no script, no title heading of its own', () => {
    expect(page).not.toMatch(/zuvra:|asset:|ipc:|\/assets\//);
    expect(page).not.toContain('<script');
    const body = page.slice(page.indexOf('<body'));
    expect(body.match(/<h1[ >]/g)).toHaveLength(1);
    expect(body).toContain('Body heading');
    expect(body).toContain('class="katex"');
    expect(body).toMatch(/<table[ >]/);
  });
});
