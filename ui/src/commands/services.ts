// The services of export and printing, the cloud documents and the update check that commands
// call, each loaded or re-exported from where it lives.

// Export, printing and rich text bring the rendering pipeline, so they load after start-up rather
// than with the page. They must be there before a command needs them: the engine lets only a
// command that follows a key press or click straight away reach the clipboard, and a module that
// is still loading would take that moment away.
let exporting: Promise<typeof import('../export')> | null = null;
function exportModule(): Promise<typeof import('../export')> {
  exporting ??= import('../export').catch((error: unknown) => {
    exporting = null; // a load cut short (the page going away, say) is tried again on next use
    throw error;
  });
  return exporting;
}
if (typeof window !== 'undefined') window.setTimeout(() => exportModule().catch(() => {}), 0);

/** Standalone HTML of the text, saved where the user chooses (from `folder`); false when cancelled or failed. */
export async function exportHtml(text: string, name: string, folder: string | null = null): Promise<boolean> {
  return (await exportModule()).exportHtml(text, name, folder);
}

/** A copy of the text, saved where the user chooses. */
export async function exportMarkdownCopy(text: string, name: string, folder: string | null = null): Promise<boolean> {
  return (await exportModule()).exportMarkdownCopy(text, name, folder);
}

/** An A4 PDF of the rendered text; rejects when the native printing fails. */
export async function exportPdf(text: string, name: string, folder: string | null = null): Promise<boolean> {
  return (await exportModule()).exportPdf(text, name, folder);
}

/** The system print dialog for the rendered text. */
export async function printDocument(text: string, name: string): Promise<void> {
  return (await exportModule()).printDocument(text, name);
}

/** The text rendered to HTML with inline styles, for pasting into rich-text editors. */
export async function toRichHtml(text: string): Promise<string> {
  return (await exportModule()).toRichHtml(text);
}

export { readClipboardText, writeClipboardHtml } from '../widgets/clipboard';

/** The storage quota of the cloud store; rejects with the backend's text. */
export { cloudQuota } from '../cloud/invokeCloud';

/** Uploads a document to the cloud store and reports the outcome through the cloud notice. */
export { uploadCurrentDocument } from '../cloud/uploadGuardEntries';

export { checkUpdateWithFallback } from '../update/updateService';
