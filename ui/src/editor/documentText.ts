import type { Text } from '@codemirror/state';

// The editor's text is read whole by the preview when its delay ends and by the hand-over to the tab store
// when typing pauses. Both get the same string for the same document, so that a large text is copied once
// per edit rather than twice; a document no longer shown takes its string with it.
const texts = new WeakMap<Text, string>();

/** The whole text of `doc`, the same string each time for the same document. */
export function documentText(doc: Text): string {
  let text = texts.get(doc);
  if (text === undefined) {
    text = doc.toString();
    texts.set(doc, text);
  }
  return text;
}
