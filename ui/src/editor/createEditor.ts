// Assembling the editor view. The extension order decides which handler and key map wins; settings
// that change while the view lives sit in compartments so that they never rebuild it.
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from '@codemirror/commands';
import {
  bracketMatching,
  foldGutter,
  foldKeymap,
  forceParsing,
  indentOnInput,
  syntaxTreeAvailable,
} from '@codemirror/language';
import { lintKeymap } from '@codemirror/lint';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { Compartment, EditorState, Prec, type Extension } from '@codemirror/state';
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
  type ViewUpdate,
} from '@codemirror/view';
import type { CursorPosition } from '../state/uiStore';
import { markdownCompletions } from './completion';
import { htmlPasteHandler } from './htmlPaste';
import { imagePasteHandler } from './imageInsert';
import { editorMarkdown } from './markdownParse';
import { editorTheme, markdownHighlightStyle } from './theme';
import { viewportHighlighting } from './viewportHighlighting';

export type { CursorPosition };

export interface EditorCallbacks {
  /**
   * The text changed. The update is passed instead of the text so that a key stroke costs no copy of
   * the whole document; the pane takes the text from `update.state` when it needs it.
   */
  onChange: (update: ViewUpdate) => void;
  /** The text or the selection changed. */
  onCursor: (cursor: CursorPosition) => void;
  /** Whether the cursor is kept in the vertical middle. */
  isTypewriter: () => boolean;
}

const languageSlot = new Compartment();
const wrappingSlot = new Compartment();
const lineNumberSlot = new Compartment();

/** What the three slots hold; a state made later starts with the same. */
const slots = { sourceCode: false, wrap: true, lineNumbers: true };

/** How long Enter or Backspace may wait for the parser to reach the cursor. */
const PARSE_TO_CURSOR_MS = 100;

/**
 * Enter and Backspace continue and remove list and quote markup as the parsed document shows it at
 * the cursor. In a large document the parser works its way down in the background and may not yet
 * have reached a place the user just jumped to; the key then parses up to the cursor first (within a
 * bound) instead of acting as if there were no markup there. Answers false: the key goes on to its
 * own command.
 */
const parseToCursor = (view: EditorView): boolean => {
  const head = view.state.selection.main.head;
  if (!syntaxTreeAvailable(view.state, head)) forceParsing(view, head, PARSE_TO_CURSOR_MS);
  return false;
};
const markupKeysParseFirst = Prec.highest(
  keymap.of([
    { key: 'Enter', run: parseToCursor },
    { key: 'Backspace', run: parseToCursor },
  ]),
);

// One instance of each slot content: a slot is only reconfigured when its content really changes, and a
// language that stays the same object is not parsed again.
const NOTHING: Extension = [];
let markdownSupport: Extension | null = null;
let lineNumberGutter: Extension | null = null;
const languageOf = (sourceCode: boolean): Extension =>
  sourceCode ? NOTHING : (markdownSupport ??= [markupKeysParseFirst, editorMarkdown()]);
const wrappingOf = (on: boolean): Extension => (on ? EditorView.lineWrapping : NOTHING);
const lineNumbersOf = (on: boolean): Extension => (on ? (lineNumberGutter ??= lineNumbers()) : NOTHING);

/** The position of the main selection's head: 1-based line, UTF-16 column plus 1. */
export function cursorPosition(view: { state: EditorState }): CursorPosition {
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  return { line: line.number, col: head - line.from + 1 };
}

/** Scrolls so that the main selection's head stands in the vertical middle; the selection stays. */
export function scrollCursorToCenter(view: EditorView): void {
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head, { y: 'center' }) });
}

type ContextMenuHandler = (x: number, y: number) => void;
let contextMenuHandler: ContextMenuHandler | null = null;

/** Installs (or removes, with null) what a right click in the view opens. */
export function setEditorContextMenuHandler(handler: ContextMenuHandler | null): void {
  contextMenuHandler = handler;
}

function extensions(callbacks: EditorCallbacks): Extension[] {
  return [
    // The editor library's basic set, without its line numbers: those live in their own slot.
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    foldGutter(),
    drawSelection(),
    dropCursor(),
    EditorState.allowMultipleSelections.of(true),
    indentOnInput(),
    bracketMatching(),
    closeBrackets(),
    autocompletion(),
    rectangularSelection(),
    crosshairCursor(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    keymap.of([
      ...closeBracketsKeymap,
      ...defaultKeymap,
      ...searchKeymap,
      ...historyKeymap,
      ...foldKeymap,
      ...completionKeymap,
      ...lintKeymap,
    ]),
    // In place of the library's highlighter, whose fallback style never applied beside this one.
    Prec.high(viewportHighlighting(markdownHighlightStyle)),
    languageSlot.of(languageOf(slots.sourceCode)),
    wrappingSlot.of(wrappingOf(slots.wrap)),
    lineNumberSlot.of(lineNumbersOf(slots.lineNumbers)),
    keymap.of([
      { key: 'Tab', run: indentMore },
      { key: 'Shift-Tab', run: indentLess },
    ]),
    editorTheme,
    imagePasteHandler,
    htmlPasteHandler,
    EditorView.domEventHandlers({
      contextmenu: (event) => {
        event.preventDefault();
        contextMenuHandler?.(event.clientX, event.clientY);
        return true;
      },
    }),
    markdownCompletions(),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) callbacks.onChange(update);
      if (update.docChanged || update.selectionSet) {
        callbacks.onCursor(cursorPosition(update.view));
        if (callbacks.isTypewriter()) scrollCursorToCenter(update.view);
      }
    }),
  ];
}

const viewCallbacks = new WeakMap<EditorView, EditorCallbacks>();

/** A new editor state for `view` holding `text`: an empty history, the settings as they are now. */
export function createEditorState(view: EditorView, text: string): EditorState {
  const callbacks = viewCallbacks.get(view);
  if (!callbacks) throw new Error('createEditorState: the view was not made by createEditor');
  return EditorState.create({ doc: text, extensions: extensions(callbacks) });
}

/** Creates the one editor view inside `parent`. */
export function createEditor(parent: HTMLElement, text: string, callbacks: EditorCallbacks): EditorView {
  const view = new EditorView({
    parent,
    state: EditorState.create({ doc: text, extensions: extensions(callbacks) }),
  });
  viewCallbacks.set(view, callbacks);
  return view;
}

function reconfigure(view: EditorView, slot: Compartment, content: Extension): void {
  if (slot.get(view.state) !== content) view.dispatch({ effects: slot.reconfigure(content) });
}

/** Markdown highlighting, keys and completion off in source-code mode. */
export function applySourceCodeMode(view: EditorView, on: boolean): void {
  slots.sourceCode = on;
  reconfigure(view, languageSlot, languageOf(on));
}

export function applyWordWrap(view: EditorView, on: boolean): void {
  slots.wrap = on;
  reconfigure(view, wrappingSlot, wrappingOf(on));
}

export function applyLineNumbers(view: EditorView, on: boolean): void {
  slots.lineNumbers = on;
  reconfigure(view, lineNumberSlot, lineNumbersOf(on));
}
