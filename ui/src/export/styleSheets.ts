// The style sheets a standalone export carries, as text. The math sheet is the rendering library's
// own, untouched: it finds its fonts at addresses relative to the page ("fonts/KaTeX_…").
import katexSheet from 'katex/dist/katex.min.css?raw';
import exportSheet from '../styles/export.css?raw';

/** The export style sheet, scoped to `.export-root`; the application style sheet holds it too. */
export const exportCss: string = exportSheet;

/** KaTeX's style sheet. */
export const mathCss: string = katexSheet;
