// The editing operations behind the format, paragraph and edit commands. Each text operation is a pure
// function of the editor state answering the transaction to dispatch (so it can be tested on a state
// alone), and a view function that dispatches it as one undo step and gives the view the focus.
import { redo, selectAll, undo } from '@codemirror/commands';
import { openSearchPanel } from '@codemirror/search';
import { EditorSelection, type EditorState, type TransactionSpec } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { useCloudStore } from '../cloud/cloudStore';
import { translate } from '../i18n';

function run(view: EditorView, spec: TransactionSpec | null): void {
  if (spec) view.dispatch(spec);
  view.focus();
}

// --- inline markers ------------------------------------------------------------------------------------

function markersAround(state: EditorState, from: number, to: number, open: string, close: string): boolean {
  return (
    from >= open.length &&
    to + close.length <= state.doc.length &&
    state.sliceDoc(from - open.length, from) === open &&
    state.sliceDoc(to, to + close.length) === close
  );
}

/** Removes `open`/`close` right around the main selection, or wraps the selection in them. */
export function toggleInlineMarkerChange(state: EditorState, open: string, close = open): TransactionSpec {
  const { from, to } = state.selection.main;
  if (markersAround(state, from, to, open, close)) {
    return {
      changes: [
        { from: from - open.length, to: from },
        { from: to, to: to + close.length },
      ],
      selection: EditorSelection.single(from - open.length, to - open.length),
    };
  }
  return {
    changes: [
      { from, insert: open },
      { from: to, insert: close },
    ],
    selection: EditorSelection.single(from + open.length, to + open.length),
  };
}

export function toggleInlineMarker(view: EditorView, open: string, close = open): void {
  run(view, toggleInlineMarkerChange(view.state, open, close));
}

/** Whether the main selection sits inside `open` … `close` (the toolbar's and menus' check mark). */
export function isInlineMarkerActive(view: { state: EditorState }, open: string, close = open): boolean {
  const { state } = view;
  const { from, to, head } = state.selection.main;
  if (from !== to) return markersAround(state, from, to, open, close);
  if (open === '' || close === '') return false;
  const line = state.doc.lineAt(head);
  const offset = head - line.from;
  const text = line.text;
  let at = 0;
  for (;;) {
    const start = text.indexOf(open, at);
    if (start < 0) return false;
    const inner = start + open.length;
    const end = text.indexOf(close, inner);
    if (end < 0) return false;
    if (offset >= inner && offset <= end) return true;
    at = end + close.length;
  }
}

// --- headings and line prefixes -------------------------------------------------------------------------

/** The heading level of the line holding the main selection's start: 1 to 6 "#" and a whitespace, else 0. */
export function currentHeadingLevel(view: { state: EditorState }): number {
  const { state } = view;
  const match = /^(#{1,6})\s/.exec(state.doc.lineAt(state.selection.main.from).text);
  return match ? match[1]!.length : 0;
}

const HEADING = /^(#{1,6})(?=\s)\s*/;

/** The line becomes a heading of `level` (0: plain); the same level again makes it plain. */
export function setHeadingLevelChange(state: EditorState, level: number): TransactionSpec {
  const line = state.doc.lineAt(state.selection.main.head);
  const match = HEADING.exec(line.text);
  let text: string;
  if (match) {
    const rest = line.text.slice(match[0].length);
    text = match[1]!.length === level || level === 0 ? rest : `${'#'.repeat(level)} ${rest}`;
  } else {
    text = level === 0 ? line.text : `${'#'.repeat(level)} ${line.text}`;
  }
  // The whole line is replaced even when it stays the same; the cursor is mapped, not set.
  return { changes: { from: line.from, to: line.to, insert: text } };
}

export function setHeadingLevel(view: EditorView, level: number): void {
  run(view, setHeadingLevelChange(view.state, level));
}

/** One level up or down, kept within 0 to 6; no change at either end. */
export function stepHeadingLevelChange(state: EditorState, delta: number): TransactionSpec | null {
  const match = HEADING.exec(state.doc.lineAt(state.selection.main.head).text);
  const current = match ? match[1]!.length : 0;
  const target = Math.max(0, Math.min(6, current + delta));
  return target === current ? null : setHeadingLevelChange(state, target);
}

export function stepHeadingLevel(view: EditorView, delta: number): void {
  run(view, stepHeadingLevelChange(view.state, delta));
}

/** Removes `prefix` from the start of the cursor's line, or puts it there; the cursor ends the line. */
export function toggleLinePrefixChange(state: EditorState, prefix: string): TransactionSpec {
  const line = state.doc.lineAt(state.selection.main.head);
  const text = line.text.startsWith(prefix) ? line.text.slice(prefix.length) : prefix + line.text;
  return { changes: { from: line.from, to: line.to, insert: text }, selection: { anchor: line.from + text.length } };
}

export function toggleLinePrefix(view: EditorView, prefix: string): void {
  run(view, toggleLinePrefixChange(view.state, prefix));
}

// --- inserted blocks ----------------------------------------------------------------------------------

/** A line break and `text` after the cursor's line; the cursor goes `back` characters before its end. */
export function insertBlockAfterLineChange(state: EditorState, text: string, back = 0): TransactionSpec {
  const line = state.doc.lineAt(state.selection.main.head);
  const insert = state.lineBreak + text;
  return { changes: { from: line.to, insert }, selection: { anchor: line.to + insert.length - back } };
}

export function insertBlockAfterLine(view: EditorView, text: string): void {
  run(view, insertBlockAfterLineChange(view.state, text));
}

/** The lines of an empty table with translated column titles. */
export function tableText(rows: number, cols: number): string {
  const row = (cells: string[]) => `| ${cells.join(' | ')} |`;
  const columns = Array.from({ length: cols }, (_, i) => i + 1);
  return [
    row(columns.map((arg) => translate('列 {arg}', { arg }))),
    row(columns.map(() => '---')),
    ...Array.from({ length: rows }, () => row(columns.map(() => '  '))),
  ].join('\n');
}

export function insertTable(view: EditorView, rows = 3, cols = 3): void {
  run(view, insertBlockAfterLineChange(view.state, tableText(rows, cols)));
}

/** A fence with `language`, the cursor on its empty middle line. */
export const codeFenceChange = (state: EditorState, language = '') =>
  insertBlockAfterLineChange(state, `\`\`\`${language}\n\n\`\`\``, 4);

export function insertCodeFence(view: EditorView, language = ''): void {
  run(view, codeFenceChange(view.state, language));
}

/** Front matter at the top, unless the document already begins with "---" and a line break. */
export function frontMatterChange(state: EditorState, today = new Date()): TransactionSpec | null {
  if (/^---\r?\n/.test(state.sliceDoc(0, 5))) return null;
  const date = today.toISOString().slice(0, 10);
  const insert = `---\ntitle: \ndate: ${date}\ntags:\n  - \n---\n\n`;
  return { changes: { from: 0, insert }, selection: { anchor: 'title: '.length + 4 } };
}

export function insertFrontMatterTemplate(view: EditorView): void {
  run(view, frontMatterChange(view.state));
}

// --- clearing inline formatting -------------------------------------------------------------------------

const FORMAT_PAIRS: [RegExp, string][] = [
  [/(\*\*|__)([^\n]*?)\1/g, '$2'],
  [/([*_])([^\n]*?)\1/g, '$2'],
  [/~~([^\n]*?)~~/g, '$1'],
  [/`([^`]*?)`/g, '$1'],
  [/==([^\n]*?)==/g, '$1'],
  [/<u>([^\n]*?)<\/u>/g, '$1'],
];

/** The text without bold, italic, strike-through, code, highlight and underline markers. */
export const stripInlineFormatting = (text: string) =>
  FORMAT_PAIRS.reduce((result, [pattern, replacement]) => result.replace(pattern, replacement), text);

export function clearInlineFormattingChange(state: EditorState): TransactionSpec {
  const { from, to } = state.selection.main;
  const text = stripInlineFormatting(state.sliceDoc(from, to));
  return { changes: { from, to, insert: text }, selection: EditorSelection.single(from, from + text.length) };
}

export function clearInlineFormatting(view: EditorView): void {
  run(view, clearInlineFormattingChange(view.state));
}

// --- the editor's own commands -------------------------------------------------------------------------

export function editorUndo(view: EditorView): void {
  undo(view);
  view.focus();
}

export function editorRedo(view: EditorView): void {
  redo(view);
  view.focus();
}

export function editorSelectAll(view: EditorView): void {
  selectAll(view);
  view.focus();
}

export function openFindPanel(view: EditorView): void {
  openSearchPanel(view);
  view.focus();
}

/** The cursor at the start of `line` (kept within the document), centred and focused. */
export function gotoLine(view: EditorView, line: number): void {
  const number = Math.max(1, Math.min(view.state.doc.lines, Math.trunc(line) || 1));
  const pos = view.state.doc.line(number).from;
  view.dispatch({ selection: { anchor: pos }, effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
  view.focus();
}

// --- clipboard ------------------------------------------------------------------------------------------

/** Shows a clipboard failure as the interface's error; a notice shown at the same time stays. */
export function reportClipboardFailure(action: string, hint: string): void {
  useCloudStore.setState((state) => ({ error: translate('{action}失败：{hint}', { action, hint }), told: state.told + 1 }));
}

/** Text selected in the page outside the editor (the preview, say), or null. */
function pageSelectionOutside(view: EditorView): string | null {
  const selection = typeof window !== 'undefined' ? window.getSelection() : null;
  if (!selection || selection.isCollapsed || !selection.anchorNode) return null;
  if (view.contentDOM.contains(selection.anchorNode)) return null;
  const text = selection.toString();
  return text === '' ? null : text;
}

/** What copy takes: the main selection, or the cursor's whole line when nothing is selected. */
export function copiedText(state: EditorState): string {
  const { from, to, head } = state.selection.main;
  return from === to ? state.doc.lineAt(head).text : state.sliceDoc(from, to);
}

async function writeClipboard(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('navigator.clipboard is missing');
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.warn('[editor] 剪贴板写入失败', error);
    reportClipboardFailure(translate('复制'), translate('系统剪贴板被其它程序占用或未授权'));
    return false;
  }
}

/** Copies the page's or the editor's selection (or the cursor's line); answers the text. */
export async function copySelection(view: EditorView): Promise<string> {
  const text = pageSelectionOutside(view) ?? copiedText(view.state);
  if (text !== '') await writeClipboard(text);
  return text;
}

/**
 * Copies the main selection and deletes it. The text is deleted only once the clipboard holds it: a
 * refused write must not take the user's text with it.
 */
export async function cutSelection(view: EditorView): Promise<void> {
  if (pageSelectionOutside(view) !== null) return;
  const { from, to } = view.state.selection.main;
  if (from === to) return;
  const text = view.state.sliceDoc(from, to);
  if (!(await writeClipboard(text))) return;
  // Typing during the clipboard write may have moved the text; then nothing is deleted rather than
  // the wrong range.
  if (view.state.sliceDoc(from, to) === text) view.dispatch({ changes: { from, to }, selection: { anchor: from } });
  view.focus();
}

/** The clipboard's plain text, or null when it cannot be read. */
async function readClipboard(): Promise<string | null> {
  try {
    if (!navigator.clipboard?.readText) throw new Error('navigator.clipboard is missing');
    return await navigator.clipboard.readText();
  } catch (error) {
    console.warn('[editor] 剪贴板读取失败', error);
    reportClipboardFailure(translate('粘贴'), translate('无法读取系统剪贴板，请直接在编辑器内按 Ctrl+V'));
    return null;
  }
}

/** Replaces the main selection with the clipboard's text; the focus stays where it was. */
export async function pasteClipboardText(view: EditorView): Promise<void> {
  const text = await readClipboard();
  if (!text) return;
  view.dispatch(view.state.replaceSelection(text));
}
