// The one global key listener. It sees every key press first (window, capture phase), leaves the
// clipboard, select-all, undo and find keys to whatever has the focus, and otherwise runs the
// bound, enabled command instead of letting the key through.
import { useEffect } from 'react';
import { useSettingsStore } from '../settings';
import { eventToAccel } from './accelerators';
import { buildKeymap, type Keymap } from './keybindings';
import { commandRegistry, type CommandRegistry } from '../state/commandRegistry';

const CLIPBOARD_KEYS = new Set(['Ctrl+C', 'Cmd+C', 'Ctrl+X', 'Cmd+X', 'Ctrl+V', 'Cmd+V', 'Ctrl+A', 'Cmd+A']);
const UNDO_KEYS = new Set(['Ctrl+Z', 'Cmd+Z', 'Ctrl+Shift+Z', 'Cmd+Shift+Z', 'Ctrl+Y', 'Cmd+Y']);
const FIND_KEYS = new Set(['Ctrl+F', 'Cmd+F']);
const SELECT_ALL_KEYS = new Set(['Ctrl+A', 'Cmd+A']);
/** The commands on the file tree's selected item: their keys are editing keys inside text. */
const TREE_ITEM_COMMANDS = new Set(['file.rename', 'file.delete']);

type Place = 'editor' | 'field' | 'page';

function placeOf(target: EventTarget | null): Place {
  if (!(target instanceof Element)) return 'page';
  if (target.closest('.cm-editor')) return 'editor';
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return 'field';
  if (target instanceof HTMLElement && target.isContentEditable) return 'field';
  return 'page';
}

/** Keys that belong to the focused element wherever the bindings point them. */
export function isNativeKey(accel: string, place: Place): boolean {
  if (CLIPBOARD_KEYS.has(accel)) return true;
  if (place === 'editor') return UNDO_KEYS.has(accel) || FIND_KEYS.has(accel);
  if (place === 'field') return UNDO_KEYS.has(accel);
  return false;
}

/** Selects the whole rendered preview; false when there is none or it shows its empty placeholder. */
export function selectPreviewContent(): boolean {
  const preview = document.querySelector<HTMLElement>('.preview-scroll');
  if (!preview || preview.querySelector('.preview-empty')) return false;
  const selection = window.getSelection();
  if (!selection) return false;
  const range = document.createRange();
  range.selectNodeContents(preview);
  selection.removeAllRanges();
  selection.addRange(range);
  const top = range.getBoundingClientRect().top;
  if (top < 0) preview.scrollTop += top;
  return true;
}

/** While the settings dialog records a key, the key is the recorder's, whatever it is bound to. */
export const keyRecorder = { recording: false };

/** Decides one key press; exported apart from the listener so it can be driven directly. */
export function dispatchKey(event: KeyboardEvent, keymap: Keymap, registry: CommandRegistry = commandRegistry): void {
  if (event.defaultPrevented || keyRecorder.recording) return;
  const accel = eventToAccel(event);
  if (!accel) return;
  const place = placeOf(event.target);

  if (SELECT_ALL_KEYS.has(accel) && place === 'page' && document.querySelector('.preview-scroll')) {
    event.preventDefault();
    selectPreviewContent();
    return;
  }
  if (isNativeKey(accel, place)) return;

  const id = keymap.get(accel);
  if (id === undefined) return;
  const command = registry.get(id);
  if (!command || !registry.isEnabled(command)) return;
  if (place === 'field' && (command.category === 'paragraph' || command.category === 'format')) return;
  if (place !== 'page' && TREE_ITEM_COMMANDS.has(id)) return;

  event.preventDefault();
  event.stopPropagation();
  void registry.execute(id);
}

/** Attaches the dispatcher to the window; answers the function that removes it. */
export function installShortcutDispatcher(keymapOf: () => Keymap): () => void {
  const onKeyDown = (event: KeyboardEvent) => dispatchKey(event, keymapOf());
  window.addEventListener('keydown', onKeyDown, true);
  return () => window.removeEventListener('keydown', onKeyDown, true);
}

/** The root view's first hook: the dispatcher lives while the view is mounted. */
export function useShortcutDispatcher(): void {
  const version = useSettingsStore((s) => s.keybindingVersion);
  useEffect(() => {
    const keymap = buildKeymap();
    return installShortcutDispatcher(() => keymap);
  }, [version]);
}
