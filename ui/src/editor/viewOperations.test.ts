// Operations that need a live view: the editor's own commands, going to a line, and the clipboard.
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useCloudStore } from '../cloud/cloudStore';
import { pictureOf, stateOf } from './cursorNotation';
import {
  copySelection,
  cutSelection,
  editorRedo,
  editorSelectAll,
  editorUndo,
  gotoLine,
  pasteClipboardText,
  toggleInlineMarker,
} from './operations';
import { createEditor } from './createEditor';

let view: EditorView;

function viewOf(picture: string): EditorView {
  const state = stateOf(picture);
  view = createEditor(document.body, state.doc.toString(), { onChange: () => {}, onCursor: () => {}, isTypewriter: () => false });
  view.dispatch({ selection: state.selection });
  return view;
}

function stubClipboard(clipboard: Partial<Clipboard>) {
  vi.stubGlobal('navigator', { ...navigator, clipboard });
}

beforeEach(() => useCloudStore.setState({ error: null, notice: null }));
afterEach(() => view?.destroy());

describe('the editor commands', () => {
  it('edit.undo and edit.redo step through one operation at a time', () => {
    const v = viewOf('a |b');
    toggleInlineMarker(v, '**');
    expect(pictureOf(v.state)).toBe('a **|**b');
    editorUndo(v);
    expect(v.state.doc.toString()).toBe('a b');
    editorRedo(v);
    expect(v.state.doc.toString()).toBe('a ****b');
  });

  it('edit.selectAll selects the whole text', () => {
    const v = viewOf('one|\ntwo');
    editorSelectAll(v);
    expect(pictureOf(v.state)).toBe('«one\ntwo»');
  });

  it.each([
    [0, 'line 1'],
    [2, 'line 2'],
    [99, 'line 3'],
  ])('gotoLine %d goes to the start of %s', (line, text) => {
    const v = viewOf('line 1\nline 2\nline |3');
    gotoLine(v, line);
    const head = v.state.selection.main.head;
    expect(v.state.doc.lineAt(head).text).toBe(text);
    expect(head).toBe(v.state.doc.lineAt(head).from);
  });
});

describe('typewriter mode', () => {
  it('centres the cursor after each change', async () => {
    view = createEditor(document.body, 'one\ntwo', { onChange: () => {}, onCursor: () => {}, isTypewriter: () => true });
    const scrolled = vi.fn();
    const original = view.dispatch.bind(view);
    view.dispatch = ((...specs: Parameters<EditorView['dispatch']>) => {
      scrolled();
      original(...specs);
    }) as EditorView['dispatch'];
    expect(() => original({ changes: { from: 0, insert: 'x' } })).not.toThrow();
    await Promise.resolve();
    expect(scrolled).toHaveBeenCalledOnce();
    expect(view.state.doc.toString()).toBe('xone\ntwo');
  });
});

describe('clipboard', () => {
  it('copy writes the selection and answers it', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    expect(await copySelection(viewOf('a «bc» d'))).toBe('bc');
    expect(writeText).toHaveBeenCalledWith('bc');
  });

  it('copy on an empty line copies nothing and shows nothing', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    expect(await copySelection(viewOf('a\n|\nb'))).toBe('');
    expect(writeText).not.toHaveBeenCalled();
    expect(useCloudStore.getState().error).toBeNull();
  });

  it('cut deletes the selection once the clipboard holds it', async () => {
    stubClipboard({ writeText: vi.fn().mockResolvedValue(undefined) });
    const v = viewOf('a «bc» d');
    await cutSelection(v);
    expect(pictureOf(v.state)).toBe('a | d');
  });

  it('a refused clipboard write keeps the text and says so, leaving the current notice', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubClipboard({ writeText: vi.fn().mockRejectedValue(new Error('denied')) });
    useCloudStore.getState().setNotice('已上传到云文档：a.md');
    const v = viewOf('a «bc» d');
    await cutSelection(v);
    expect(v.state.doc.toString()).toBe('a bc d');
    expect(useCloudStore.getState()).toMatchObject({
      error: '复制失败：系统剪贴板被其它程序占用或未授权',
      notice: '已上传到云文档：a.md',
    });
  });

  it('cut with an empty selection does nothing', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    const v = viewOf('ab|c');
    await cutSelection(v);
    expect(v.state.doc.toString()).toBe('abc');
    expect(writeText).not.toHaveBeenCalled();
  });

  it('paste replaces the selection and puts the cursor after it', async () => {
    stubClipboard({ readText: vi.fn().mockResolvedValue('XY') });
    const v = viewOf('a «bc» d');
    await pasteClipboardText(v);
    expect(pictureOf(v.state)).toBe('a XY| d');
  });

  it('a refused clipboard read changes nothing and says so', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubClipboard({ readText: vi.fn().mockRejectedValue(new Error('denied')) });
    const v = viewOf('a «bc» d');
    await pasteClipboardText(v);
    expect(v.state.doc.toString()).toBe('a bc d');
    expect(useCloudStore.getState().error).toBe('粘贴失败：无法读取系统剪贴板，请直接在编辑器内按 Ctrl+V');
  });

  it('only the main selection is cut', async () => {
    stubClipboard({ writeText: vi.fn().mockResolvedValue(undefined) });
    const v = viewOf('ab|cd');
    v.dispatch({ selection: EditorSelection.create([EditorSelection.range(0, 1), EditorSelection.range(2, 4)], 1) });
    await cutSelection(v);
    expect(v.state.doc.toString()).toBe('ab');
  });
});
