// The CommonMark suite's examples, and a comparison of HTML that ignores what the pipeline adds on
// purpose: source lines, heading ids, link attributes, highlighting, and whitespace between tags.
import { createRequire } from 'node:module';

export interface SpecExample {
  number: number;
  section: string;
  markdown: string;
  html: string;
}

const require = createRequire(import.meta.url);

/** The examples, with the suite's visible tab arrows turned back into tabs. */
export function commonmarkExamples(): SpecExample[] {
  const { tests } = require('commonmark-spec') as { tests: SpecExample[] };
  return tests.map((t) => ({ ...t, markdown: t.markdown.replaceAll('→', '\t'), html: t.html.replaceAll('→', '\t') }));
}

/** `html` as the DOM serialises it, without the pipeline's own additions and with whitespace collapsed. */
export function normaliseHtml(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  for (const element of template.content.querySelectorAll('*')) {
    element.removeAttribute('data-source-line');
    if (/^h[1-6]$/.test(element.localName)) element.removeAttribute('id');
    if (element.localName === 'a') {
      element.removeAttribute('target');
      element.removeAttribute('rel');
    }
    if (element.localName === 'code') {
      element.classList.remove('hljs');
      if (element.classList.length === 0) element.removeAttribute('class');
    }
  }
  for (const span of template.content.querySelectorAll('span[class^="hljs-"]')) span.replaceWith(...span.childNodes);
  template.content.normalize();
  return template.innerHTML
    .replace(/\s+/g, ' ')
    .replace(/>\s+/g, '>')
    .replace(/\s+</g, '<')
    .trim();
}
