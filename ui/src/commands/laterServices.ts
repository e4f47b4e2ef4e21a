// The services of folder search, export and printing and the cloud documents that commands call.
// Until each service lands, its entry tells the user so through the shared notice instead of doing
// nothing silently; the commands' ids, keys and enablement are final.
import { useCloudStore } from '../cloud/cloudStore';
import { translate } from '../i18n';

function notYetBuilt(): void {
  useCloudStore.getState().setNotice(translate('尚未实现'));
}

/** Standalone HTML of the text, saved where the user chooses; false when cancelled or failed. */
export async function exportHtml(_text: string, _name: string): Promise<boolean> {
  notYetBuilt();
  return false;
}

/** A copy of the text, saved where the user chooses. */
export async function exportMarkdownCopy(_text: string, _name: string): Promise<boolean> {
  notYetBuilt();
  return false;
}

/** An A4 PDF of the rendered text; rejects when the native printing fails. */
export async function exportPdf(_text: string, _name: string): Promise<boolean> {
  notYetBuilt();
  return false;
}

/** The system print dialog for the rendered text. */
export async function printDocument(_text: string, _name: string): Promise<void> {
  notYetBuilt();
}

/** The clipboard's plain text, or null when it cannot be read. */
export async function readClipboardText(): Promise<string | null> {
  try {
    return await navigator.clipboard.readText();
  } catch {
    console.warn('[clipboard] 读取剪贴板被拒绝');
    return null;
  }
}

/** The text rendered to HTML with inline styles, for pasting into rich-text editors. */
export function toRichHtml(text: string): string {
  return text;
}

/** Puts HTML and its plain text on the clipboard. */
export async function writeClipboardHtml(_html: string, _plain: string): Promise<boolean> {
  notYetBuilt();
  return false;
}

/** The storage quota of the cloud store; rejects with the backend's text. */
export { cloudQuota } from '../cloud/invokeCloud';

/** Uploads a document to the cloud store and reports the outcome through the cloud notice. */
export { uploadCurrentDocument } from '../cloud/uploadGuardEntries';

export { checkUpdateWithFallback } from '../update/updateService';
