// One-line pictures of an editor state for tests: "|" marks the cursor, «…» a selection (anchor at «).
import { EditorSelection, EditorState, type TransactionSpec } from '@codemirror/state';

/** The state the picture shows. */
export function stateOf(picture: string): EditorState {
  const cursor = picture.indexOf('|');
  if (cursor >= 0) return EditorState.create({ doc: picture.replace('|', ''), selection: { anchor: cursor } });
  const from = picture.indexOf('«');
  const to = picture.indexOf('»') - 1;
  if (from < 0 || to < from) throw new Error(`no cursor in ${JSON.stringify(picture)}`);
  return EditorState.create({ doc: picture.replace('«', '').replace('»', ''), selection: EditorSelection.single(from, to) });
}

/** The picture of a state's text and main selection. */
export function pictureOf(state: EditorState): string {
  const { from, to, empty } = state.selection.main;
  const text = state.doc.toString();
  if (empty) return text.slice(0, from) + '|' + text.slice(from);
  return text.slice(0, from) + '«' + text.slice(from, to) + '»' + text.slice(to);
}

/** The picture after applying what `change` answers for the picture `before` (none: unchanged). */
export function after(before: string, change: (state: EditorState) => TransactionSpec | null): string {
  const state = stateOf(before);
  const spec = change(state);
  return pictureOf(spec ? state.update(spec).state : state);
}
