import type { EditorView } from '@codemirror/view';

let active: EditorView | null = null;

/** The one live editor view, or null while the editor pane is not shown. */
export const getActiveEditor = (): EditorView | null => active;

/** Only the editor pane calls this, when it creates and destroys its view. */
export function setActiveEditor(view: EditorView | null): void {
  active = view;
}
