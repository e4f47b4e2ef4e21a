import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeybindingMap, KeybindingOverrides } from './keybindingOverrides';

const KEY = 'zuvra-markdown-settings';

/** A fresh store, loaded from whatever local storage holds now, as at the page's start. */
async function loadStore() {
  vi.resetModules();
  const settings = await import('./index');
  return settings;
}

function storedRecord(): { state: Record<string, unknown>; version: unknown } {
  return JSON.parse(localStorage.getItem(KEY) ?? 'null');
}

/**
 * The live overrides the shortcut dispatcher keeps, reduced to what the store relies on: a map, and
 * accelerators owned by fixed other commands.
 */
function liveOverrides(owners: Record<string, string> = {}): KeybindingOverrides & { live: Map<string, string | null> } {
  const live = new Map<string, string | null>();
  return {
    live,
    loadOverrides: (map: KeybindingMap | null) => {
      live.clear();
      for (const [id, accel] of Object.entries(map ?? {})) live.set(id, accel);
    },
    setOverride: (id, accel) => {
      const owner = accel === null ? undefined : owners[accel];
      if (owner && owner !== id) return owner;
      live.set(id, accel);
      return null;
    },
    resetOverride: (id) => void live.delete(id),
    clearOverrides: () => live.clear(),
    snapshotOverrides: () => Object.fromEntries(live),
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('loading', () => {
  it('starts with the defaults and writes nothing until an action runs', async () => {
    const { useSettingsStore, DEFAULT_SETTINGS } = await loadStore();
    const state = useSettingsStore.getState();
    expect(state).toMatchObject(DEFAULT_SETTINGS);
    expect(state.themeMode).toBe('system');
    expect(state.locale).toBe('auto');
    expect(localStorage.getItem(KEY)).toBeNull();

    state.hydrateKeybindings();
    const record = storedRecord();
    expect(Object.keys(record)).toEqual(['state', 'version']);
    expect(record.version).toBe(1);
    expect(Object.keys(record.state)).toEqual(Object.keys(DEFAULT_SETTINGS));
    expect(record.state).toEqual({ ...DEFAULT_SETTINGS, keybindingVersion: 1 });
  });

  it.each([
    ['a version 1 record', 1, 20],
    ['a record without a version', undefined, 20],
    ['a record of another version', 2, 16],
  ])('reads %s', async (_, version, expectedFontSize) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(KEY, JSON.stringify({ state: { fontSize: 20 }, version }));
    const { useSettingsStore } = await loadStore();
    expect(useSettingsStore.getState().fontSize).toBe(expectedFontSize);
    expect(error).toHaveBeenCalledTimes(version === 2 ? 1 : 0);
  });

  it('falls back to the defaults, silently, for an unreadable entry, and replaces it at the first write', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(KEY, '{not json');
    const { useSettingsStore, DEFAULT_SETTINGS } = await loadStore();
    expect(useSettingsStore.getState()).toMatchObject(DEFAULT_SETTINGS);
    expect(localStorage.getItem(KEY)).toBe('{not json');
    expect(error).not.toHaveBeenCalled();

    useSettingsStore.getState().setThemeMode('dark');
    expect(storedRecord().state.themeMode).toBe('dark');
  });

  it('uses out-of-range stored values as they are; the clamps apply only to what an action is given', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { fontSize: 40, lineHeight: 9, themeMode: 'sepia' }, version: 1 }));
    const { useSettingsStore } = await loadStore();
    const state = useSettingsStore.getState();
    expect([state.fontSize, state.lineHeight, state.themeMode]).toEqual([40, 9, 'sepia']);
    state.setFontSize(state.fontSize + 1);
    expect(useSettingsStore.getState().fontSize).toBe(32);
  });

  it.each([
    ['fontSize', '18', 16],
    ['fontSize', null, 16],
    ['lineHeight', Number.NaN, 1.6],
    ['autoSaveDelay', { ms: 500 }, 1000],
    ['sidebarVisible', 'false', true],
    ['outlinePinned', 1, false],
    ['themeMode', 2, 'system'],
    ['locale', ['en-US'], 'auto'],
    ['outlinePos', { x: '10', y: 20 }, null],
    ['outlinePos', [10, 20], null],
    ['keybindings', 'Ctrl+S', {}],
    ['keybindings', ['file.save'], {}],
    ['keybindingVersion', '7', 0],
  ])('replaces a stored %s of the wrong type (%j) by its default', async (key, stored, expected) => {
    localStorage.setItem(KEY, JSON.stringify({ state: { [key]: stored, wordWrap: false }, version: 1 }));
    const { useSettingsStore } = await loadStore();
    const state = useSettingsStore.getState() as unknown as Record<string, unknown>;
    expect(state[key]).toEqual(expected);
    // The well-typed member beside it is still taken.
    expect(state.wordWrap).toBe(false);
  });

  it('keeps well-typed stored values, including an outline position and unknown locale and view codes', async () => {
    const stored = { outlinePos: { x: 10, y: -4 }, locale: 'nl-NL', viewMode: 'zen', keybindingVersion: 12 };
    localStorage.setItem(KEY, JSON.stringify({ state: stored, version: 1 }));
    const { useSettingsStore } = await loadStore();
    expect(useSettingsStore.getState()).toMatchObject(stored);
  });

  it('drops only the key-binding entries that are neither an accelerator nor null', async () => {
    const keybindings = { 'file.save': 'Ctrl+S', 'view.focusMode': null, 'edit.bold': 5, 'no.suchCommand': 'Alt+Q' };
    localStorage.setItem(KEY, JSON.stringify({ state: { keybindings }, version: 1 }));
    const { useSettingsStore } = await loadStore();
    expect(useSettingsStore.getState().keybindings).toEqual({
      'file.save': 'Ctrl+S',
      'view.focusMode': null,
      'no.suchCommand': 'Alt+Q',
    });
  });

  it('keeps members it does not know and writes them back after the settings', async () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({ state: { laterSetting: { a: [1] }, fontSize: 18, toggle: 'not an action' }, version: 1 }),
    );
    const { useSettingsStore, DEFAULT_SETTINGS } = await loadStore();
    const state = useSettingsStore.getState();
    expect(typeof state.toggle).toBe('function');
    state.toggle('wordWrap');
    const written = storedRecord().state;
    expect(Object.keys(written)).toEqual([...Object.keys(DEFAULT_SETTINGS), 'laterSetting']);
    expect(written).toMatchObject({ laterSetting: { a: [1] }, fontSize: 18, wordWrap: false });
  });
});

describe('actions', () => {
  it.each([
    ['setFontSize', 11, 'fontSize', 12],
    ['setFontSize', 33, 'fontSize', 32],
    ['setFontSize', 17, 'fontSize', 17],
    ['setLineHeight', 1.1, 'lineHeight', 1.2],
    ['setLineHeight', 2.5, 'lineHeight', 2.4],
    ['setLineHeight', 1.6 + 0.1, 'lineHeight', 1.6 + 0.1],
    ['setAutoSaveDelay', 123, 'autoSaveDelay', 123],
  ] as const)('%s(%d) stores %s %d', async (action, given, key, expected) => {
    const { useSettingsStore } = await loadStore();
    useSettingsStore.getState()[action](given);
    expect(useSettingsStore.getState()[key]).toBe(expected);
    expect(storedRecord().state[key]).toBe(expected);
  });

  it.each([
    ['edit', 'split'],
    ['split', 'preview'],
    ['preview', 'edit'],
    ['zen', 'edit'],
  ])('cycleViewMode goes from %s to %s', async (from, to) => {
    localStorage.setItem(KEY, JSON.stringify({ state: { viewMode: from }, version: 1 }));
    const { useSettingsStore } = await loadStore();
    useSettingsStore.getState().cycleViewMode();
    expect(useSettingsStore.getState().viewMode).toBe(to);
  });

  it('toggle negates one switch, and every action writes the record, even one that changes no value', async () => {
    const { useSettingsStore } = await loadStore();
    const { toggle, setViewMode } = useSettingsStore.getState();
    toggle('outlinePinned');
    expect(useSettingsStore.getState().outlinePinned).toBe(true);
    localStorage.removeItem(KEY);
    setViewMode('split');
    expect(storedRecord().state).toMatchObject({ viewMode: 'split', outlinePinned: true });
  });

  it('replaces the state object on every action, leaving earlier snapshots untouched', async () => {
    const { useSettingsStore } = await loadStore();
    const before = useSettingsStore.getState();
    before.setOutlinePos({ x: 5, y: 6 });
    const after = useSettingsStore.getState();
    expect(after).not.toBe(before);
    expect(before.outlinePos).toBeNull();
    expect(after.outlinePos).toEqual({ x: 5, y: 6 });
  });
});

describe('key bindings', () => {
  it('hydrateKeybindings makes the stored map live and raises the version', async () => {
    const keybindings = { 'file.save': 'Ctrl+Alt+S', 'view.focusMode': null };
    localStorage.setItem(KEY, JSON.stringify({ state: { keybindings, keybindingVersion: 4 }, version: 1 }));
    const { useSettingsStore, connectKeybindingOverrides } = await loadStore();
    const overrides = liveOverrides();
    overrides.live.set('stale.entry', 'F1');
    connectKeybindingOverrides(overrides);
    useSettingsStore.getState().hydrateKeybindings();
    expect(Object.fromEntries(overrides.live)).toEqual(keybindings);
    expect(useSettingsStore.getState().keybindingVersion).toBe(5);
  });

  it('setKeybinding stores the live map, or answers the owner of a taken accelerator and changes nothing', async () => {
    const { useSettingsStore, connectKeybindingOverrides } = await loadStore();
    connectKeybindingOverrides(liveOverrides({ 'Ctrl+S': 'file.save' }));
    const { setKeybinding, resetKeybinding, clearKeybindings } = useSettingsStore.getState();

    expect(setKeybinding('edit.bold', 'Ctrl+Shift+B')).toBeNull();
    expect(setKeybinding('view.focusMode', null)).toBeNull();
    expect(useSettingsStore.getState()).toMatchObject({
      keybindings: { 'edit.bold': 'Ctrl+Shift+B', 'view.focusMode': null },
      keybindingVersion: 2,
    });

    const written = localStorage.getItem(KEY);
    expect(setKeybinding('edit.bold', 'Ctrl+S')).toBe('file.save');
    expect(useSettingsStore.getState()).toMatchObject({
      keybindings: { 'edit.bold': 'Ctrl+Shift+B', 'view.focusMode': null },
      keybindingVersion: 2,
    });
    expect(localStorage.getItem(KEY)).toBe(written);

    resetKeybinding('view.focusMode');
    expect(useSettingsStore.getState()).toMatchObject({ keybindings: { 'edit.bold': 'Ctrl+Shift+B' }, keybindingVersion: 3 });
    clearKeybindings();
    expect(useSettingsStore.getState()).toMatchObject({ keybindings: {}, keybindingVersion: 4 });
    expect(storedRecord().state).toMatchObject({ keybindings: {}, keybindingVersion: 4 });
  });

  it('refuses to change key bindings before the live overrides are connected', async () => {
    const { useSettingsStore } = await loadStore();
    expect(() => useSettingsStore.getState().setKeybinding('file.save', 'Ctrl+S')).toThrow(/not connected/);
    useSettingsStore.getState().hydrateKeybindings();
    expect(useSettingsStore.getState().keybindingVersion).toBe(1);
  });
});
