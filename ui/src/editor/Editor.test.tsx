import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { registerCommands } from '../commands';
import { useTabStore } from '../documents/tabStore';
import { useSettingsStore } from '../settings';
import { fire, mouseDown, render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { getActiveEditor } from './activeEditor';
import { Editor } from './Editor';
import { TableSizeDialog } from './TableSizeDialog';

const store = () => useTabStore.getState();
const click = (element: Element | null) => act(() => (element as HTMLElement).click());

// The empty state's buttons run their commands through the registry.
registerCommands();

beforeEach(() => {
  useTabStore.setState({ tabs: [], activeId: null });
  useUiStore.setState({ cursor: { line: 9, col: 9 }, tableSizeRequest: null });
});

describe('the editor pane', () => {
  it('shows the empty state until a document is open, and again after the last one closes', () => {
    const { container } = render(<Editor />);
    expect(container.querySelector('.editor-empty h2')?.textContent).toBe('Zuvra Markdown 全能编辑器');
    click(container.querySelector('.editor-empty .primary-btn'));
    expect(store().activeTab()?.name).toBe('未命名.md');
    expect(container.querySelector('.editor-empty')).toBeNull();
    act(() => store().closeTab(store().activeId!));
    expect(container.querySelector('.editor-empty')).not.toBeNull();
    expect(getActiveEditor()?.state.doc.toString()).toBe('');
    expect(useUiStore.getState().cursor).toEqual({ line: 1, col: 1 });
  });

  it('holds the one live view while mounted, none after', () => {
    const { unmount } = render(<Editor />);
    expect(getActiveEditor()).not.toBeNull();
    unmount();
    expect(getActiveEditor()).toBeNull();
  });

  it('shows the active tab and follows a change of tab and a text replaced in the store', () => {
    render(<Editor />);
    let a = '';
    act(() => {
      a = store().newTab('a.md', 'alpha');
    });
    expect(getActiveEditor()?.state.doc.toString()).toBe('alpha');
    act(() => {
      store().newTab('b.md', 'beta');
    });
    expect(getActiveEditor()?.state.doc.toString()).toBe('beta');
    act(() => store().setActive(a));
    expect(getActiveEditor()?.state.doc.toString()).toBe('alpha');
    act(() => store().updateContent(store().activeId!, 'reloaded'));
    expect(getActiveEditor()?.state.doc.toString()).toBe('reloaded');
  });

  it('applies the editor settings: focus mode, font size, line numbers', () => {
    const { container } = render(<Editor />);
    act(() => useSettingsStore.setState({ focusMode: true, fontSize: 20, lineNumbers: false }));
    const host = container.querySelector<HTMLElement>('.editor-host')!;
    expect(host.classList.contains('focus-mode')).toBe(true);
    expect(host.style.getPropertyValue('--editor-font-size')).toBe('20px');
    expect(container.querySelector('.cm-lineNumbers')).toBeNull();
    expect(container.querySelector('.cm-foldGutter')).not.toBeNull();
    act(() => useSettingsStore.setState({ focusMode: false, fontSize: 16, lineNumbers: true }));
    expect(container.querySelector('.cm-lineNumbers')).not.toBeNull();
  });
});

describe('the table-size dialog', () => {
  it.each([
    ['80', '3', { rows: 50, cols: 3 }],
    ['', '0', { rows: 1, cols: 1 }],
    ['4', '25', { rows: 4, cols: 20 }],
  ])('rows %j and columns %j insert %j', async (rows, cols, size) => {
    const { container } = render(<TableSizeDialog />);
    let answer: unknown;
    act(() => void useUiStore.getState().requestTableSize(3, 3).then((value) => (answer = value)));
    const [rowField, colField] = container.querySelectorAll('input');
    const set = (field: HTMLInputElement, value: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, value);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    set(rowField!, rows);
    set(colField!, cols);
    click(container.querySelector('.primary-btn'));
    await act(async () => {});
    expect(answer).toEqual(size);
    expect(useUiStore.getState().tableSizeRequest).toBeNull();
  });

  it('a press on the backdrop cancels', async () => {
    const { container } = render(<TableSizeDialog />);
    let answer: unknown = 'pending';
    act(() => void useUiStore.getState().requestTableSize(3, 3).then((value) => (answer = value)));
    fire(container.querySelector('.modal-backdrop')!, mouseDown());
    await act(async () => {});
    expect(answer).toBeNull();
  });
});
