import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { history, undo } from '@codemirror/commands';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import { armPlainTextPaste, htmlPasteHandler } from './htmlPaste';
import * as converter from './htmlToMarkdown';

// jsdom lays nothing out; the view measures text ranges all the same.
beforeAll(() => {
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

// jsdom has no DataTransfer: the clipboard of a paste event is played by a small record of its types.
function paste(view: EditorView, items: Record<string, string>, files = 0): void {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  const data = {
    types: [...Object.keys(items), ...(files ? ['Files'] : [])],
    files: { length: files },
    getData: (type: string) => items[type] ?? '',
  };
  Object.defineProperty(event, 'clipboardData', { value: data });
  view.contentDOM.dispatchEvent(event);
}

/** A view over `doc`, where "|" marks the cursor and "<…>" selections. */
function viewOf(doc: string): EditorView {
  const ranges = [];
  let text = '';
  for (const part of doc.split(/(\||<[^>]*>)/)) {
    if (part === '|') ranges.push(EditorSelection.cursor(text.length));
    else if (part.startsWith('<') && part.endsWith('>')) {
      ranges.push(EditorSelection.range(text.length, text.length + part.length - 2));
      text += part.slice(1, -1);
    } else text += part;
  }
  const state = EditorState.create({
    doc: text,
    selection: ranges.length ? EditorSelection.create(ranges) : undefined,
    extensions: [history(), EditorState.allowMultipleSelections.of(true), htmlPasteHandler],
  });
  return new EditorView({ state, parent: document.body });
}

const shown = (view: EditorView) => {
  const { doc, selection } = view.state;
  let out = doc.toString();
  for (const range of [...selection.ranges].reverse()) out = `${out.slice(0, range.head)}|${out.slice(range.head)}`;
  return out;
};

afterEach(() => {
  useSettingsStore.setState(DEFAULT_SETTINGS);
  document.body.innerHTML = '';
});

describe('htmlPasteHandler', () => {
  it.each([
    ['rich HTML becomes Markdown', 'a |b', { 'text/html': '<p>x <b>bold</b></p>', 'text/plain': 'x bold' }, 'a x **bold**|b'],
    ['HTML without formatting pastes the plain text', '|', { 'text/html': '<p>one</p><div><span>two</span><br></div>', 'text/plain': 'one\ntwo' }, 'one\ntwo|'],
    ['plain text alone', 'x|', { 'text/plain': 'y' }, 'xy|'],
    ['rich HTML that converts to nothing pastes the plain text', '|', { 'text/html': '<ul></ul><img src="data:image/svg+xml,x">', 'text/plain': 'p' }, 'p|'],
    ['every selection range is replaced', '<ab> and <cd>', { 'text/html': '<em>e</em>', 'text/plain': 'e' }, '*e*| and *e*|'],
  ])('%s', (_, doc, items, after) => {
    const view = viewOf(doc);
    paste(view, items);
    expect(shown(view)).toBe(after);
  });

  it('is one undo step', () => {
    const view = viewOf('start |');
    paste(view, { 'text/html': '<h1>T</h1><ul><li>a</li><li>b</li></ul>', 'text/plain': 'T a b' });
    expect(view.state.doc.toString()).toBe('start # T\n\n- a\n- b');
    undo(view);
    expect(view.state.doc.toString()).toBe('start ');
  });

  it('leaves every paste plain with the setting off', () => {
    useSettingsStore.setState({ pasteAsMarkdown: false });
    const view = viewOf('|');
    paste(view, { 'text/html': '<b>bold</b>', 'text/plain': 'bold' });
    expect(shown(view)).toBe('bold|');
  });

  it('leaves a paste with files to the others', () => {
    const view = viewOf('|');
    paste(view, { 'text/html': '<img src="x.png">', 'text/plain': '' }, 1);
    expect(view.state.doc.toString()).toBe('');
  });

  it('falls back to the plain text when the conversion throws', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(converter, 'htmlToMarkdown').mockImplementation(() => {
      throw new Error('boom');
    });
    const view = viewOf('|');
    paste(view, { 'text/html': '<b>bold</b>', 'text/plain': 'plain' });
    expect(shown(view)).toBe('plain|');
    expect(warn).toHaveBeenCalledWith('[paste] 富文本转换失败，回退到默认粘贴', expect.any(Error));
  });

  it('takes the next paste as plain text once armed, then converts again', () => {
    const view = viewOf('|');
    const rich = { 'text/html': '<b>bold</b>', 'text/plain': 'bold' };
    armPlainTextPaste();
    paste(view, rich);
    paste(view, rich);
    expect(shown(view)).toBe('bold**bold**|');
  });

  it('keeps converting when the armed paste has no plain text', () => {
    const view = viewOf('|');
    armPlainTextPaste();
    paste(view, { 'text/html': '<b>bold</b>' });
    paste(view, { 'text/html': '<i>it</i>', 'text/plain': 'it' });
    expect(shown(view)).toBe('**bold***it*|');
  });

  it('takes an armed paste as plain text with the setting off too', () => {
    useSettingsStore.setState({ pasteAsMarkdown: false });
    const view = viewOf('|');
    armPlainTextPaste();
    paste(view, { 'text/plain': 'plain' });
    expect(shown(view)).toBe('plain|');
  });
});
