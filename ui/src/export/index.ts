// Export and printing: standalone HTML, Markdown copies, A4 PDF, the print dialog, and the clipboard.
export { applyInlineStyles, copyViaExecCommand, readClipboardText, writeClipboardHtml, writeClipboardText } from '../widgets/clipboard';
export { toRichHtml } from './richText';
export { buildStandaloneHtml, escapeHtml, exportTitle, renderExportBody } from './document';
export {
  exportHtml,
  exportMarkdownCopy,
  exportPdf,
  mountPdfExportRoot,
  printDocument,
  unmountPdfExportRoot,
  waitForPaint,
} from './flows';
export { exportCss } from './styleSheets';
