// Markdown as rich text: rendered, with inline styles, for word processors and mail editors.
// Apart from the clipboard helpers, which load with the page: rendering brings the whole pipeline.
import { renderMarkdown } from '../render/pipeline';
import { applyInlineStyles, WRAPPER_STYLE } from '../widgets/clipboard';

/** The Markdown rendered with inline styles, in a styled wrapper, for pasting into rich-text editors. */
export function toRichHtml(markdown: string): string {
  // A document of its own: nothing in it loads or runs while it is styled.
  const inert = document.implementation.createHTMLDocument('');
  const body = inert.body;
  body.innerHTML = renderMarkdown(markdown).html;
  applyInlineStyles(body);
  const wrapper = inert.createElement('div');
  wrapper.setAttribute('style', WRAPPER_STYLE);
  wrapper.append(...Array.from(body.childNodes));
  return wrapper.outerHTML;
}
