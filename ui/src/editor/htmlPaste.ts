// The editor's paste of rich HTML as Markdown, and the one-shot plain-text paste that the command
// "paste as plain text" arms when it cannot read the clipboard itself.
import { EditorView } from '@codemirror/view';
import { useSettingsStore } from '../settings';
import { htmlToMarkdown, isRichHtml } from './htmlToMarkdown';

let plainTextArmed = false;

/** Makes the next paste into the editor insert the clipboard's plain text, unconverted. */
export function armPlainTextPaste(): void {
  plainTextArmed = true;
}

/** Replaces every selection range with `text` as one undoable paste; the cursor goes after it. */
function insertPasted(view: EditorView, text: string): void {
  view.dispatch(view.state.replaceSelection(text), { userEvent: 'input.paste', scrollIntoView: true });
}

const holdsFiles = (data: DataTransfer) => data.files.length > 0 || Array.from(data.types).includes('Files');

function onPaste(event: ClipboardEvent, view: EditorView): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  if (plainTextArmed) {
    plainTextArmed = false;
    const text = data.getData('text/plain');
    if (text !== '') {
      event.preventDefault();
      insertPasted(view, text);
      return true;
    }
  }
  if (!useSettingsStore.getState().pasteAsMarkdown || holdsFiles(data)) return false;
  const html = data.getData('text/html');
  if (!html || !isRichHtml(html)) return false;
  let markdown: string;
  try {
    markdown = htmlToMarkdown(html);
  } catch (error) {
    console.warn('[paste] 富文本转换失败，回退到默认粘贴', error);
    return false;
  }
  if (!markdown.trim()) return false;
  event.preventDefault();
  insertPasted(view, markdown);
  return true;
}

/** The editor extension that pastes rich HTML as Markdown (and the armed plain-text paste). */
export const htmlPasteHandler = EditorView.domEventHandlers({ paste: onPaste });
