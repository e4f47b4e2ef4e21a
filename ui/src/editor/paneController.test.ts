// The pane's hold on the tabs it shows: each tab keeps its own undo history, typed text reaches the store
// after a pause, changes made outside the editor show at once.
import { language, syntaxTreeAvailable } from '@codemirror/language';
import { Text } from '@codemirror/state';
import { runScopeHandlers } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTabStore } from '../documents/tabStore';
import { createEditor } from './createEditor';
import { editorUndo } from './operations';
import { holdsText, PaneController } from './paneController';

vi.mock('../documents/saving', () => ({ saveActiveDocument: vi.fn(async () => true), showSaveErrorsIn: vi.fn() }));
vi.mock('../cloud/cloudAutoSave', () => ({ cloudAutoSave: vi.fn(async () => true) }));

// jsdom lays nothing out; the view measures text ranges after updates that wait for a timer.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let pane: PaneController;
const store = () => useTabStore.getState();
const contentOf = (id: string) => store().tabs.find((tab) => tab.id === id)?.content;

function type(text: string) {
  const { view } = pane;
  view.dispatch({ changes: { from: view.state.doc.length, insert: text }, userEvent: 'input.type' });
}

function showActive() {
  pane.show(store().activeTab());
}

beforeEach(() => {
  useTabStore.setState({ tabs: [], activeId: null });
  const view = createEditor(document.body, '', {
    onChange: (update) => pane.onChange(update),
    onCursor: () => {},
    isTypewriter: () => false,
  });
  pane = new PaneController(view);
});
afterEach(() => pane.destroy());

describe('tabs in the one view', () => {
  it('undo right after a change of tab leaves both documents as they were', () => {
    const a = store().newTab('a.md', 'alpha');
    showActive();
    type(' one');
    const b = store().newTab('b.md', 'beta');
    showActive();
    editorUndo(pane.view);
    pane.handOver();
    expect(pane.view.state.doc.toString()).toBe('beta');
    expect(contentOf(b)).toBe('beta');
    expect(contentOf(a)).toBe('alpha one');

    store().setActive(a);
    showActive();
    expect(pane.view.state.doc.toString()).toBe('alpha one');
    editorUndo(pane.view);
    pane.handOver();
    expect(contentOf(a)).toBe('alpha');
  });

  it('a key stroke marks the tab unsaved at once; the text follows after the pause', () => {
    vi.useFakeTimers();
    try {
      const a = store().newTab('a.md', 'alpha');
      showActive();
      type('!');
      expect(store().activeTab()).toMatchObject({ dirty: true, content: 'alpha' });
      vi.advanceTimersByTime(500);
      expect(contentOf(a)).toBe('alpha!');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a text replaced outside the editor shows at once and is not written back as an edit', () => {
    const a = store().newTab('a.md', 'alpha');
    showActive();
    store().updateContent(a, 'reloaded');
    store().setDirty(a, false);
    pane.contentChanged(contentOf(a)!);
    expect(pane.view.state.doc.toString()).toBe('reloaded');
    expect(store().activeTab()?.dirty).toBe(false);
  });

  it('CR LF text reaches the store with LF breaks after the first edit', () => {
    const a = store().newTab('a.md', 'one\r\ntwo');
    showActive();
    expect(contentOf(a)).toBe('one\r\ntwo');
    type('!');
    pane.handOver();
    expect(contentOf(a)).toBe('one\ntwo!');
  });

  it('with no tab the view is empty and edits go nowhere', () => {
    const a = store().newTab('a.md', 'alpha');
    showActive();
    store().closeTab(a);
    showActive();
    expect(pane.view.state.doc.toString()).toBe('');
    type('x');
    pane.handOver();
    expect(store().tabs).toEqual([]);
  });
});

describe('autosave', () => {
  it.each([
    ['a saved file', '/d/a.md', 1],
    ['an untitled document, never', null, 0],
  ])('typing every 500 ms never saves; 1 s after the last key %s is saved', async (_, path, saves) => {
    const { saveActiveDocument } = await import('../documents/saving');
    vi.mocked(saveActiveDocument).mockClear();
    vi.useFakeTimers();
    try {
      store().newTab('a.md', 'alpha', path);
      showActive();
      for (let i = 0; i < 6; i++) {
        type('x');
        vi.advanceTimersByTime(500);
      }
      expect(saveActiveDocument).not.toHaveBeenCalled();
      vi.advanceTimersByTime(499);
      expect(saveActiveDocument).not.toHaveBeenCalled();
      vi.advanceTimersByTime(10_000);
      expect(saveActiveDocument).toHaveBeenCalledTimes(saves);
    } finally {
      vi.useRealTimers();
    }
  });

  it('switching away cancels the pending autosave of the tab left', async () => {
    const { saveActiveDocument } = await import('../documents/saving');
    vi.mocked(saveActiveDocument).mockClear();
    vi.useFakeTimers();
    try {
      store().newTab('a.md', 'alpha', '/d/a.md');
      showActive();
      type('x');
      store().newTab('b.md', 'beta', '/d/b.md');
      showActive();
      vi.advanceTimersByTime(5_000);
      expect(saveActiveDocument).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('large documents', () => {
  const hasMarkdown = () => pane.view.state.facet(language) !== null;

  it('keep the Markdown language, whatever their size and however an edit changes it', () => {
    const large = '- item\n'.repeat(150_000);
    store().newTab('big.md', large);
    showActive();
    expect(hasMarkdown()).toBe(true);
    pane.view.dispatch({ changes: { from: 0, insert: large } });
    expect(hasMarkdown()).toBe(true);
    pane.view.dispatch({ changes: { from: 0, to: pane.view.state.doc.length - 7 } });
    expect(hasMarkdown()).toBe(true);
  });

  it('continue a list with Enter at a place the background parser has not reached yet', () => {
    const text = `${'- item\n'.repeat(1_000)}- last`;
    store().newTab('list.md', text);
    showActive();
    const { view } = pane;
    view.dispatch({ selection: { anchor: text.length } });
    expect(syntaxTreeAvailable(view.state, text.length)).toBe(false);
    runScopeHandlers(view, new KeyboardEvent('keydown', { key: 'Enter' }), 'editor');
    expect(view.state.doc.sliceString(text.length - 6)).toBe('- last\n- ');
  });
});

describe('holdsText', () => {
  it.each([
    { what: 'the same text', doc: 'one\ntwo\n\nthree', text: 'one\ntwo\n\nthree', holds: true },
    { what: 'the empty text', doc: '', text: '', holds: true },
    { what: 'a text that differs in its last character', doc: 'one\ntwo', text: 'one\ntwx', holds: false },
    { what: 'a line break where the document has none', doc: 'one two', text: 'one\ntwo', holds: false },
    { what: 'a longer text', doc: 'one', text: 'one\n', holds: false },
  ])('compares $what', ({ doc, text, holds }) => {
    expect(holdsText(Text.of(doc.split('\n')), text)).toBe(holds);
  });
});
