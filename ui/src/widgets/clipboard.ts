// The clipboard helpers and the inline styles of rich text. The asynchronous clipboard is tried
// first; where the page lacks it or it refuses, the document's copy command serves instead. Rich
// text goes to the native side before either: the engine rewrites any HTML the page writes.
import { writeRichClipboard } from '../bridge/commands';

/** The style of the wrapper around copied rich text. */
export const WRAPPER_STYLE = [
  'font-family:-apple-system,"PingFang SC","Microsoft YaHei",sans-serif',
  'font-size:15px',
  'line-height:1.75',
  'color:#24292f',
  'background:#ffffff',
  'padding:4px 0',
].join(';');

const HEADING_RULE = 'font-weight:600;margin:1.2em 0 .6em;padding-bottom:.3em;border-bottom:1px solid #eaeef2';
const LIST = 'padding-left:1.6em;margin:0 0 1em';

/** Inline styles by element name. */
export const TAG_STYLES: Readonly<Record<string, string>> = {
  H1: `font-size:1.7em;${HEADING_RULE}`,
  H2: `font-size:1.4em;${HEADING_RULE}`,
  H3: 'font-size:1.2em;font-weight:600;margin:1em 0 .5em',
  H4: 'font-size:1.05em;font-weight:600;margin:1em 0 .5em',
  H5: 'font-size:1em;font-weight:600;margin:1em 0 .5em',
  H6: 'font-size:.95em;font-weight:600;margin:1em 0 .5em;color:#57606a',
  P: 'margin:0 0 1em',
  BLOCKQUOTE: 'margin:0 0 1em;padding:.2em 1em;color:#57606a;border-left:.25em solid #d0d7de;background:#f6f8fa',
  PRE: 'background:#f6f8fa;border-radius:8px;padding:12px 14px;margin:0 0 1em;overflow:auto',
  UL: LIST,
  OL: LIST,
  LI: 'margin:.25em 0',
  TABLE: 'border-collapse:collapse;margin:0 0 1em',
  TH: 'border:1px solid #d0d7de;padding:6px 12px;background:#f6f8fa;font-weight:600',
  TD: 'border:1px solid #d0d7de;padding:6px 12px',
  IMG: 'max-width:100%',
  HR: 'border:0;border-top:1px solid #eaeef2;margin:1.5em 0',
  A: 'color:#0969da;text-decoration:none',
  STRONG: 'font-weight:600',
  DEL: 'text-decoration:line-through',
};

export const CODE_IN_BLOCK_STYLE = 'background:none;padding:0;font-family:Menlo,Consolas,monospace;font-size:.88em';
export const INLINE_CODE_STYLE =
  'background:#f0f2f4;padding:.2em .4em;border-radius:4px;font-family:Menlo,Consolas,monospace;font-size:.9em';

/** Inline styles by the code highlighter's classes. */
export const HIGHLIGHT_STYLES: Readonly<Record<string, string>> = {
  'hljs-comment': 'color:#6e7781;font-style:italic',
  'hljs-quote': 'color:#6e7781;font-style:italic',
  'hljs-keyword': 'color:#cf222e',
  'hljs-selector-tag': 'color:#cf222e',
  'hljs-literal': 'color:#cf222e',
  'hljs-string': 'color:#0a3069',
  'hljs-regexp': 'color:#0a3069',
  'hljs-number': 'color:#0550ae',
  'hljs-built_in': 'color:#0550ae',
  'hljs-title': 'color:#8250df',
  'hljs-section': 'color:#8250df',
  'hljs-attr': 'color:#953800',
  'hljs-attribute': 'color:#953800',
  'hljs-variable': 'color:#953800',
  'hljs-type': 'color:#116329',
};

function styleFor(element: Element, insidePre: boolean): string | undefined {
  if (element.tagName === 'CODE') return insidePre ? CODE_IN_BLOCK_STYLE : INLINE_CODE_STYLE;
  const byTag = TAG_STYLES[element.tagName];
  if (byTag !== undefined) return byTag;
  for (const name of Array.from(element.classList)) {
    const byClass = HIGHLIGHT_STYLES[name];
    if (byClass !== undefined) return byClass;
  }
  return undefined;
}

/** Gives the element's descendants the inline styles of their kind, replacing their own. */
export function applyInlineStyles(element: Element): void {
  const walk = (parent: Element, insidePre: boolean) => {
    for (const child of Array.from(parent.children)) {
      const style = styleFor(child, insidePre);
      if (style !== undefined) child.setAttribute('style', style);
      walk(child, insidePre || child.tagName === 'PRE');
    }
  };
  walk(element, false);
}

/**
 * Copies through the document's copy command: the HTML (or, without HTML, the text) is selected in
 * a hidden element, and the copy event is given both forms. The page's selection comes back after.
 */
export function copyViaExecCommand(html: string, plain: string): boolean {
  const holder = document.createElement('div');
  holder.contentEditable = 'true';
  holder.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0;pointer-events:none';
  // The command copies only a selection that holds something.
  if (html !== '') holder.innerHTML = html;
  else holder.textContent = plain;
  document.body.append(holder);

  const selection = document.getSelection();
  const kept = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
  const range = document.createRange();
  range.selectNodeContents(holder);
  selection?.removeAllRanges();
  selection?.addRange(range);

  const onCopy = (event: ClipboardEvent) => {
    if (!event.clipboardData) return;
    event.preventDefault();
    // An empty HTML part would win over the text in targets that prefer HTML, and paste nothing.
    if (html !== '') event.clipboardData.setData('text/html', html);
    event.clipboardData.setData('text/plain', plain);
  };
  document.addEventListener('copy', onCopy, true);
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  } finally {
    document.removeEventListener('copy', onCopy, true);
    holder.remove();
    selection?.removeAllRanges();
    if (kept) selection?.addRange(kept);
  }
  return copied;
}

/** The clipboard's plain text, or null when the page cannot read it. */
export async function readClipboardText(): Promise<string | null> {
  if (!navigator.clipboard?.readText) return null;
  try {
    return await navigator.clipboard.readText();
  } catch (error) {
    console.warn('[clipboard] 读取剪贴板被拒绝', error);
    return null;
  }
}

/** Plain text to the clipboard; answers whether it got there. Never throws. */
export async function writeClipboardText(text: string): Promise<boolean> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (error) {
      console.warn('[clipboard] 写入纯文本被拒绝，降级到 execCommand', error);
    }
  }
  return copyViaExecCommand('', text);
}

/** HTML with its plain text to the clipboard; answers whether they got there. Never throws. */
export async function writeClipboardHtml(html: string, plain: string): Promise<boolean> {
  try {
    await writeRichClipboard(html, plain);
    return true;
  } catch (error) {
    console.warn('[clipboard] 原生剪贴板写入失败，改用网页剪贴板', error);
  }
  if (typeof ClipboardItem !== 'undefined' && navigator.clipboard?.write) {
    try {
      await navigator.clipboard.write([
        new ClipboardItem({
          'text/html': new Blob([html], { type: 'text/html' }),
          'text/plain': new Blob([plain], { type: 'text/plain' }),
        }),
      ]);
      return true;
    } catch (error) {
      console.warn('[clipboard] 异步剪贴板不可用，降级到 execCommand', error);
    }
  }
  return copyViaExecCommand(html, plain);
}
