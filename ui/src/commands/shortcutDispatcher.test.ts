import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { buildKeymap, loadOverrides } from './keybindings';
import { CommandRegistry, type Command, type CommandCategory } from '../state/commandRegistry';
import { dispatchKey, keyRecorder } from './shortcutDispatcher';

let ran: string[];
let registry: CommandRegistry;
let treeSelected: boolean;

const cmd = (id: string, category: CommandCategory, win: string, when?: () => boolean): Command => ({
  id,
  title: id,
  category,
  defaultKeybinding: { win },
  when,
  run: () => void ran.push(id),
});

beforeEach(() => {
  loadOverrides(null);
  ran = [];
  treeSelected = true;
  registry = new CommandRegistry();
  registry.registerAll([
    cmd('file.save', 'file', 'Ctrl+S'),
    cmd('format.bold', 'format', 'Ctrl+B'),
    cmd('edit.undo', 'edit', 'Ctrl+Z'),
    cmd('edit.find', 'edit', 'Ctrl+F'),
    cmd('edit.copy', 'edit', 'Ctrl+C'),
    cmd('file.delete', 'file', 'Delete', () => treeSelected),
    cmd('file.closeTab', 'file', 'Ctrl+W', () => false),
  ]);
  document.body.innerHTML = `
    <div class="cm-editor"><div class="cm-content" contenteditable="true" id="editor"></div></div>
    <input id="field">
    <div id="tree" tabindex="0"></div>`;
});
afterEach(() => {
  keyRecorder.recording = false;
});

type Where = 'editor' | 'field' | 'tree';

/** Presses `key` with Ctrl (unless it is a bare key) on the element; answers whether it was taken. */
function press(where: Where, key: string, { ctrl = key.length === 1, prevented = false } = {}) {
  const event = new KeyboardEvent('keydown', {
    key,
    code: key.length === 1 ? `Key${key.toUpperCase()}` : key,
    ctrlKey: ctrl,
    bubbles: true,
    cancelable: true,
  });
  if (prevented) event.preventDefault();
  const target = document.getElementById(where)!;
  Object.defineProperty(event, 'target', { value: target });
  dispatchKey(event, buildKeymap(registry), registry);
  return event.defaultPrevented;
}

describe('the shortcut dispatcher', () => {
  it.each<[Where, string, string[]]>([
    ['field', 'b', []],
    ['field', 's', ['file.save']],
    ['editor', 'b', ['format.bold']],
    ['editor', 'z', []],
    ['tree', 'z', ['edit.undo']],
    ['field', 'z', []],
    ['editor', 'f', []],
    ['tree', 'f', ['edit.find']],
    ['tree', 'c', []],
    ['editor', 'Delete', []],
    ['field', 'Delete', []],
    ['tree', 'Delete', ['file.delete']],
    ['tree', 'w', []],
  ])('in the %s, %s runs %o', (where, key, expected) => {
    const taken = press(where, key);
    expect(ran).toEqual(expected);
    // A key that runs nothing is left untouched for the focused element.
    expect(taken).toBe(expected.length > 0);
  });

  it('runs nothing for a key another listener already handled, or while a key is being recorded', () => {
    press('editor', 's', { prevented: true });
    keyRecorder.recording = true;
    press('editor', 's');
    expect(ran).toEqual([]);
  });

  it('lets Delete through once no tree item is selected', () => {
    treeSelected = false;
    expect(press('tree', 'Delete')).toBe(false);
    expect(ran).toEqual([]);
  });

  it('selects the preview for Ctrl+A outside the editor, and only suppresses it on the empty placeholder', () => {
    // The selection's top edge lies 30 px above the window: the preview scrolls up by as much.
    Range.prototype.getBoundingClientRect = () => ({ top: -30 }) as DOMRect;
    document.body.insertAdjacentHTML('beforeend', '<div class="preview-scroll"><p>hello</p></div>');
    const preview = document.querySelector<HTMLElement>('.preview-scroll')!;
    preview.scrollTop = 100;
    expect(press('tree', 'a')).toBe(true);
    expect(window.getSelection()?.toString()).toBe('hello');
    expect(preview.scrollTop).toBe(70);
    window.getSelection()?.removeAllRanges();
    document.querySelector('.preview-scroll')!.innerHTML = '<div class="preview-empty">empty</div>';
    expect(press('tree', 'a')).toBe(true);
    expect(window.getSelection()?.toString()).toBe('');
    expect(press('editor', 'a')).toBe(false);
  });
});
