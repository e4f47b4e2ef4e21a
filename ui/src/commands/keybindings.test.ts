import { beforeEach, describe, expect, it, vi } from 'vitest';
import { codeToKey, eventToAccel } from './accelerators';
import {
  buildKeymap,
  commandAccels,
  effectiveAccel,
  hasOverride,
  loadOverrides,
  setOverride,
  snapshotOverrides,
} from './keybindings';
import { CommandRegistry, type Command } from '../state/commandRegistry';

const chord = (key: string, code: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) =>
  ({ key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('eventToAccel', () => {
  it.each([
    [chord('&', 'Digit7', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+7'],
    [chord('!', 'Numpad1', { shiftKey: true }), 'Shift+1'],
    [chord(' ', 'Space', { ctrlKey: true }), 'Ctrl+Space'],
    [chord('f', 'KeyF', { ctrlKey: true, metaKey: true }), 'Ctrl+Cmd+F'],
    [chord('P', 'KeyP', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+P'],
    [chord('_', 'Minus', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+-'],
    [chord('+', 'Equal', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+='],
    [chord('`', 'Backquote', { ctrlKey: true }), 'Ctrl+`'],
    [chord('F11', 'F11'), 'F11'],
    [chord('Tab', 'Tab', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+Tab'],
    [chord('-', 'Minus', { altKey: true }), 'Alt+-'],
    [chord('s', 'KeyS', { ctrlKey: true }), 'Ctrl+S'],
  ])('reads %o as %s', (event, accel) => {
    expect(eventToAccel(event)).toBe(accel);
  });

  it.each(['Shift', 'Control', 'Alt', 'Meta'])('gives nothing for the bare modifier %s', (key) => {
    expect(eventToAccel(chord(key, key + 'Left', { shiftKey: key === 'Shift' }))).toBeUndefined();
  });

  it('keeps the key value for codes it does not know', () => {
    expect(codeToKey('IntlBackslash')).toBeUndefined();
    expect(eventToAccel(chord('>', 'IntlBackslash', { shiftKey: true }))).toBe('Shift+>');
  });
});

const cmd = (id: string, win?: string, alias?: string): Command => ({
  id,
  title: id,
  category: 'paragraph',
  defaultKeybinding: win ? { win } : undefined,
  aliasKeybindings: alias ? [{ win: alias }] : undefined,
  run: () => {},
});

describe('overrides and the keymap', () => {
  let registry: CommandRegistry;
  beforeEach(() => {
    loadOverrides(null);
    registry = new CommandRegistry();
    registry.registerAll([cmd('p.order', 'Ctrl+Shift+7', 'Ctrl+G'), cmd('p.bullet', 'Ctrl+Shift+8'), cmd('p.none')]);
  });

  it('lets the first registered command keep a contested key and logs the clash', () => {
    registry.register(cmd('p.late', 'Ctrl+Shift+8'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const keymap = buildKeymap(registry);
    expect(keymap.get('Ctrl+Shift+8')).toBe('p.bullet');
    expect(warn).toHaveBeenCalledWith('[keymap] 快捷键冲突：Ctrl+Shift+8（p.bullet 与 p.late）');
  });

  it('unbinding removes the shown key but keeps the aliases working', () => {
    expect(setOverride('p.order', null, registry)).toBeNull();
    const order = registry.get('p.order')!;
    expect(effectiveAccel(order)).toBeUndefined();
    expect(commandAccels(order)).toEqual(['Ctrl+G']);
    expect(buildKeymap(registry).get('Ctrl+G')).toBe('p.order');
    expect(buildKeymap(registry).has('Ctrl+Shift+7')).toBe(false);
  });

  it('refuses a key another command owns, naming it and keeping the previous override', () => {
    setOverride('p.none', 'Ctrl+Alt+N', registry);
    expect(setOverride('p.none', 'Ctrl+Shift+8', registry)).toBe('p.bullet');
    expect(snapshotOverrides()).toEqual({ 'p.none': 'Ctrl+Alt+N' });
    expect(setOverride('p.bullet', 'Ctrl+G', registry)).toBe('p.order');
    expect(hasOverride('p.bullet')).toBe(false);
  });

  it('stores a binding to the command own default or alias as an override', () => {
    expect(setOverride('p.order', 'Ctrl+G', registry)).toBeNull();
    expect(hasOverride('p.order')).toBe(true);
    expect(commandAccels(registry.get('p.order')!)).toEqual(['Ctrl+G']);
  });

  it('moves a rebound command to its new key and frees the old one', () => {
    setOverride('p.bullet', 'Ctrl+Alt+B', registry);
    const keymap = buildKeymap(registry);
    expect(keymap.get('Ctrl+Alt+B')).toBe('p.bullet');
    expect(keymap.has('Ctrl+Shift+8')).toBe(false);
  });

  it('loads a stored map, keeping ids no command has', () => {
    loadOverrides({ 'p.bullet': 'F9', 'gone.command': 'F10' });
    expect(effectiveAccel(registry.get('p.bullet')!)).toBe('F9');
    expect(snapshotOverrides()).toEqual({ 'p.bullet': 'F9', 'gone.command': 'F10' });
  });
});
