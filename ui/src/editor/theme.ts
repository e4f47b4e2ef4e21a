// The editor's look: every colour comes from the design tokens, so the dark theme needs no second
// CodeMirror theme.
import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

export const editorTheme = EditorView.theme(
  {
    '&.cm-focused': { outline: 'none' },
    '&': { height: '100%', backgroundColor: 'var(--editor-bg)', color: 'var(--editor-fg)', fontSize: 'var(--editor-font-size)' },
    '.cm-scroller': { fontFamily: 'var(--editor-font-family)', lineHeight: 'var(--editor-line-height)', overflow: 'auto' },
    '.cm-content': {
      caretColor: 'var(--accent)',
      padding: '16px 0 40vh 0',
      maxWidth: 'var(--editor-max-width, 860px)',
      margin: '0 auto',
    },
    '.cm-line': { padding: '0 12px' },
    '.cm-gutters': { backgroundColor: 'var(--editor-bg)', color: 'var(--editor-gutter-fg)', border: 'none' },
    '.cm-activeLine': { backgroundColor: 'var(--editor-active-line)' },
    '.cm-activeLineGutter': { backgroundColor: 'var(--editor-active-line)', color: 'var(--editor-fg)' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent)' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
      { backgroundColor: 'var(--editor-selection)' },
    '.cm-selectionMatch': { backgroundColor: 'var(--editor-selection)' },
    '.cm-panels': { backgroundColor: 'var(--bg-elevated)', color: 'var(--fg)', border: 'none' },
    '.cm-panels input, .cm-panels button': {
      backgroundColor: 'var(--bg)',
      color: 'var(--fg)',
      border: '1px solid var(--border)',
      borderRadius: '4px',
      padding: '2px 6px',
    },
    '.cm-searchMatch': { backgroundColor: 'var(--editor-search-match)' },
    '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: 'var(--editor-search-match-active)' },
    '.cm-tooltip': { backgroundColor: 'var(--bg-elevated)', border: '1px solid var(--border)', color: 'var(--fg)' },
  },
  { dark: false },
);

export const markdownHighlightStyle = HighlightStyle.define([
  { tag: tags.heading1, color: 'var(--cm-h1)', fontWeight: '700' },
  { tag: tags.heading2, color: 'var(--cm-h2)', fontWeight: '700' },
  { tag: tags.heading3, color: 'var(--cm-h3)', fontWeight: '700' },
  { tag: [tags.heading4, tags.heading5, tags.heading6], color: 'var(--cm-h3)', fontWeight: 'normal' },
  { tag: tags.heading, color: 'var(--cm-h2)', fontWeight: '700' },
  { tag: tags.strong, color: 'var(--cm-strong)', fontWeight: '700' },
  { tag: tags.emphasis, color: 'var(--cm-em)', fontStyle: 'italic' },
  { tag: tags.strikethrough, color: 'var(--cm-strike)', textDecoration: 'line-through' },
  { tag: tags.link, color: 'var(--cm-link)' },
  { tag: tags.url, color: 'var(--cm-url)' },
  { tag: [tags.monospace, tags.literal], color: 'var(--cm-code)' },
  { tag: tags.quote, color: 'var(--cm-quote)', fontStyle: 'italic' },
  { tag: tags.list, color: 'var(--cm-list)' },
  { tag: [tags.processingInstruction, tags.escape, tags.operator, tags.punctuation], color: 'var(--cm-mark)' },
  { tag: tags.contentSeparator, color: 'var(--cm-sep)' },
  { tag: tags.keyword, color: 'var(--cm-keyword)' },
  { tag: tags.string, color: 'var(--cm-string)' },
  { tag: tags.number, color: 'var(--cm-number)' },
  { tag: tags.comment, color: 'var(--cm-comment)', fontStyle: 'italic' },
  { tag: tags.variableName, color: 'var(--cm-fg)' },
  { tag: tags.typeName, color: 'var(--cm-type)' },
  { tag: tags.propertyName, color: 'var(--cm-prop)' },
]);
