// Code blocks in the preview: a header with the language and a copy button, and a line-number gutter.
import { writeClipboardText } from '../widgets/clipboard';
import { translate } from '../i18n';

/** Blocks longer than this get no gutter. */
export const CODE_GUTTER_MAX_LINES = 2000;
/** How long the copy button shows its result. */
export const COPY_FEEDBACK_MS = 1600;

const feedbackTimers = new WeakMap<HTMLElement, ReturnType<typeof setTimeout>>();

/** Lines of a code block's text: CR LF counts as LF, one final LF adds no line, the empty text has none. */
export function countCodeLines(text: string): number {
  if (text === '') return 0;
  const normalised = text.replace(/\r\n/g, '\n');
  const body = normalised.endsWith('\n') ? normalised.slice(0, -1) : normalised;
  let count = 1;
  for (let i = body.indexOf('\n'); i >= 0; i = body.indexOf('\n', i + 1)) count++;
  return count;
}

const directCode = (pre: Element) => Array.from(pre.children).find((child) => child.localName === 'code') ?? null;

/** The fence word of a `pre`: from the first "language-" or "lang-" class of its `code`, else "". */
export function codeLanguageOf(pre: Element): string {
  const code = directCode(pre);
  const classes = (code?.getAttribute('class') ?? '').split(/\s+/);
  for (const name of classes) {
    const m = /^(?:language|lang)-(.+)$/.exec(name);
    if (m) return m[1]!;
  }
  return '';
}

const labelCopyButton = (button: HTMLElement) => {
  button.textContent = translate('复制');
  button.title = translate('复制代码');
  button.setAttribute('aria-label', translate('复制代码'));
};

/** Gives every undecorated code block in `container` its header and gutter; answers how many it built. */
export function decorateCodeBlocks(container: ParentNode): number {
  for (const button of container.querySelectorAll<HTMLElement>('.code-copy')) {
    if (!button.classList.contains('copied') && !button.classList.contains('failed')) labelCopyButton(button);
  }
  let built = 0;
  for (const pre of Array.from(container.querySelectorAll('pre'))) {
    if (pre.closest('.code-block') || pre.classList.contains('mermaid') || pre.classList.contains('md-render-error')) continue;
    const code = directCode(pre);
    if (!code) continue;
    const doc = pre.ownerDocument;
    const lines = countCodeLines(code.textContent ?? '');
    const block = doc.createElement('div');
    block.className = 'code-block';
    const head = doc.createElement('div');
    head.className = 'code-head';
    const lang = doc.createElement('span');
    lang.className = 'code-lang';
    lang.textContent = codeLanguageOf(pre);
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'code-copy';
    labelCopyButton(button);
    head.append(lang, button);
    const body = doc.createElement('div');
    body.className = 'code-body';
    pre.replaceWith(block);
    if (lines >= 2 && lines <= CODE_GUTTER_MAX_LINES) {
      const gutter = doc.createElement('div');
      gutter.className = 'code-gutter';
      gutter.setAttribute('aria-hidden', 'true');
      gutter.textContent = Array.from({ length: lines }, (_, i) => String(i + 1)).join('\n');
      body.append(gutter);
    }
    body.append(pre);
    block.append(head, body);
    built++;
  }
  return built;
}

/** Copies `text` and shows the outcome on the button for a while; a second click restarts the while. */
export async function copyCodeBlock(button: HTMLElement, text: string): Promise<void> {
  const ok = await writeClipboardText(text);
  const pending = feedbackTimers.get(button);
  if (pending !== undefined) clearTimeout(pending);
  button.textContent = translate(ok ? '已复制' : '复制失败');
  button.classList.toggle('copied', ok);
  button.classList.toggle('failed', !ok);
  feedbackTimers.set(
    button,
    setTimeout(() => {
      button.textContent = translate('复制');
      button.classList.remove('copied', 'failed');
      feedbackTimers.delete(button);
    }, COPY_FEEDBACK_MS),
  );
}

/** One click listener on `container` for all its copy buttons; answers its removal. */
export function bindCodeCopyButtons(container: HTMLElement): () => void {
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const button = target?.closest<HTMLElement>('.code-copy');
    if (!button || !container.contains(button)) return;
    const code = button.closest('.code-block')?.querySelector('code');
    if (!code) return;
    event.preventDefault();
    void copyCodeBlock(button, code.textContent ?? '');
  };
  container.addEventListener('click', onClick);
  return () => container.removeEventListener('click', onClick);
}
