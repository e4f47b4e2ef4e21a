import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useTabStore } from '../documents/tabStore';
import { setActiveEditor } from '../editor/activeEditor';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import { render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { registerCommands } from './commandTable';
import { Toolbar } from './Toolbar';

let view: EditorView;

/** An editor holding `text`, its cursor at the "|" mark. */
function editorWith(text: string) {
  const at = text.indexOf('|');
  view = new EditorView({
    state: EditorState.create({ doc: text.replace('|', ''), selection: EditorSelection.cursor(at) }),
    parent: document.body,
  });
  setActiveEditor(view);
  act(() => useUiStore.getState().setCursor({ line: 1, col: at + 1 }));
}

beforeAll(() => registerCommands());
beforeEach(() => {
  setLocale(SOURCE_LOCALE);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useTabStore.setState({ tabs: [], activeId: null });
});
afterEach(() => {
  setActiveEditor(null);
  view?.destroy();
});

const pressed = (container: HTMLElement) =>
  [...container.querySelectorAll('.toolbar-button.active')].map((b) => b.getAttribute('aria-label'));
const headingButton = (container: HTMLElement) => container.querySelector('.toolbar-heading-button')?.textContent;

describe('Toolbar', () => {
  it('draws nothing while no document is open', () => {
    const { container } = render(<Toolbar />);
    expect(container.innerHTML).toBe('');
  });

  it('presses the buttons of the formats around the cursor and reads the heading level', () => {
    act(() => void useTabStore.getState().newTab('a.md', ''));
    editorWith('## a **wo|rd** b');
    const { container } = render(<Toolbar />);
    expect(pressed(container)).toEqual(['粗体', '切换大纲']);
    expect(headingButton(container)).toBe('H2');

    view.destroy();
    editorWith('plain |text');
    act(() => useUiStore.getState().setCursor({ line: 1, col: 7 }));
    expect(pressed(container)).toEqual(['切换大纲']);
    expect(headingButton(container)).toBe('正文');
  });

  it('runs its command without taking the focus from the editor', () => {
    act(() => void useTabStore.getState().newTab('a.md', ''));
    editorWith('make |bold');
    view.focus();
    const { container } = render(<Toolbar />);
    const bold = container.querySelector<HTMLButtonElement>('[aria-label="粗体"]')!;
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    bold.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    act(() => bold.click());
    expect(view.state.doc.toString()).toBe('make ****bold');
  });
});
