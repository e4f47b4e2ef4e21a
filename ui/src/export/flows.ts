// The export commands' work: standalone HTML and Markdown copies written where the user chooses, an
// A4 PDF printed by the native side from an export view laid over the window, and the system print
// dialog for the print view.
import 'katex/dist/katex.min.css';
import { dialog, printToPdf } from '../bridge';
import { writeText } from '../documents/fileAccess';
import { joinPath } from '../documents/paths';
import { translate } from '../i18n';
import { renderMermaidDiagrams } from '../render/diagrams';
import { buildStandaloneHtml, exportTitle, renderExportBody, stemOf } from './document';

export const PDF_EXPORT_ROOT_ID = 'pdf-export-root';
export const PRINT_ROOT_ID = 'print-root';
/** How long after the print dialog returns the print view is emptied. */
export const PRINT_CLEAR_DELAY_MS = 500;

/** The name the picker offers, in the document's folder when it has one. */
const pickerStart = (folder: string | null, fileName: string) => (folder ? joinPath(folder, fileName) : fileName);

async function saveExport(
  title: string,
  defaultPath: string,
  filter: dialog.DialogFilter,
  contents: () => string,
  failureLog: string,
): Promise<boolean> {
  const path = await dialog.save({ title, defaultPath, filters: [filter] });
  if (!path) return false;
  try {
    await writeText(path, contents());
    return true;
  } catch (error) {
    console.error(failureLog, error);
    return false;
  }
}

/** Standalone HTML of the text where the user chooses, offered in `folder`; false when cancelled or failed. */
export function exportHtml(text: string, name: string, folder: string | null = null): Promise<boolean> {
  return saveExport(
    translate('导出 HTML'),
    pickerStart(folder, `${stemOf(name)}.html`),
    { name: 'HTML', extensions: ['html', 'htm'] },
    () => buildStandaloneHtml(text, name),
    '[export] 导出 HTML 失败',
  );
}

/** The text unchanged where the user chooses, offered in `folder`; false when cancelled or failed. */
export function exportMarkdownCopy(text: string, name: string, folder: string | null = null): Promise<boolean> {
  return saveExport(
    translate('导出 Markdown 副本'),
    pickerStart(folder, name),
    { name: 'Markdown', extensions: ['md', 'markdown'] },
    () => text,
    '[export] 导出 Markdown 失败',
  );
}

/** Resolves `delay` ms after the page has drawn `frames` + 1 animation frames. */
export function waitForPaint(frames = 3, delay = 240): Promise<void> {
  return new Promise((resolve) => {
    let left = frames;
    const step = () => {
      if (left === 0) {
        setTimeout(resolve, delay);
        return;
      }
      left--;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

function exportRoot(text: string, name: string): HTMLDivElement {
  const root = document.createElement('div');
  root.className = 'export-root';
  root.innerHTML = renderExportBody(text, name);
  return root;
}

/** Draws the view's diagrams as the preview does, in the light theme of paper. */
async function drawDiagrams(view: HTMLElement): Promise<void> {
  try {
    await renderMermaidDiagrams(view, 'light');
  } catch (error) {
    console.warn('[export] 图表绘制失败', error);
  }
}

/** Lays the export view of the text over the window, replacing an earlier one. */
export function mountPdfExportRoot(text: string, name: string): HTMLElement {
  unmountPdfExportRoot();
  const view = document.createElement('div');
  view.id = PDF_EXPORT_ROOT_ID;
  view.setAttribute('aria-hidden', 'true');
  view.append(exportRoot(text, name));
  document.body.append(view);
  return view;
}

export function unmountPdfExportRoot(): void {
  document.getElementById(PDF_EXPORT_ROOT_ID)?.remove();
}

/**
 * An A4 PDF of the text where the user chooses (offered in `folder`), titled with the export title:
 * true when printed, false when cancelled; rejects with the native side's text.
 */
export async function exportPdf(text: string, name: string, folder: string | null = null): Promise<boolean> {
  const path = await dialog.save({
    title: translate('导出 PDF'),
    defaultPath: pickerStart(folder, `${stemOf(name)}.pdf`),
    filters: [{ name: 'PDF', extensions: ['pdf'] }],
  });
  if (!path) return false;
  const view = mountPdfExportRoot(text, name);
  try {
    await drawDiagrams(view);
    await waitForPaint();
    // Math and text faces load as the view first uses them; the printing must not overtake them.
    await document.fonts?.ready;
    await printToPdf(path, exportTitle(text, name));
    return true;
  } finally {
    unmountPdfExportRoot();
  }
}

/** The system print dialog for the text; resolves once the dialog has closed. */
export async function printDocument(text: string, name: string): Promise<void> {
  let view = document.getElementById(PRINT_ROOT_ID);
  if (!view) {
    view = document.createElement('div');
    view.id = PRINT_ROOT_ID;
    document.body.append(view);
  }
  const printed = view;
  printed.replaceChildren(exportRoot(text, name));
  await drawDiagrams(printed);
  await new Promise<void>((resolve) =>
    requestAnimationFrame(() => {
      try {
        window.print();
      } finally {
        setTimeout(() => printed.replaceChildren(), PRINT_CLEAR_DELAY_MS);
        resolve();
      }
    }),
  );
}
