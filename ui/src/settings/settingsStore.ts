import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { LocaleCode } from '../i18n/locales';
import {
  connectedKeybindingOverrides,
  requireKeybindingOverrides,
  type KeybindingMap,
} from './keybindingOverrides';

export type ThemeMode = 'system' | 'light' | 'dark';
export type ViewMode = 'edit' | 'split' | 'preview';
export type ImageStrategy = 'assetDir' | 'base64' | 'original' | 'ask';
/** "auto" follows the system language. */
export type LocaleSetting = 'auto' | LocaleCode;

/** Where the floating outline was left, in pixels. */
export interface OutlinePos {
  readonly x: number;
  readonly y: number;
}

/** The user's preferences. Readers never modify the object: every action replaces it. */
export interface Settings {
  readonly themeMode: ThemeMode;
  readonly viewMode: ViewMode;
  readonly previewScrollSync: boolean;
  readonly sidebarVisible: boolean;
  readonly tabBarVisible: boolean;
  readonly toolbarVisible: boolean;
  readonly outlineVisible: boolean;
  readonly outlinePinned: boolean;
  readonly outlinePos: OutlinePos | null;
  readonly breadcrumbVisible: boolean;
  readonly statusBarVisible: boolean;
  readonly typewriterMode: boolean;
  readonly focusMode: boolean;
  readonly sourceCodeMode: boolean;
  readonly locale: LocaleSetting;
  /** Pixels. */
  readonly fontSize: number;
  /** A multiple of the font size. */
  readonly lineHeight: number;
  readonly lineNumbers: boolean;
  readonly wordWrap: boolean;
  readonly pasteAsMarkdown: boolean;
  readonly autoComplete: boolean;
  readonly autoSave: boolean;
  /** Milliseconds of quiet before an autosave. */
  readonly autoSaveDelay: number;
  readonly imageStrategy: ImageStrategy;
  /** The persisted mirror of the live key-binding overrides; an absent id keeps its default binding. */
  readonly keybindings: KeybindingMap;
  /** Raised by every change of the key bindings; the shortcut dispatcher rebuilds its keymap on it. */
  readonly keybindingVersion: number;
}

/** The keys of the settings that are switched on and off. */
export type BooleanSettingKey = {
  [K in keyof Settings]: Settings[K] extends boolean ? K : never;
}[keyof Settings];

export interface SettingsActions {
  setImageStrategy(strategy: ImageStrategy): void;
  /** Makes the stored key bindings the live ones; called once at start-up after the commands exist. */
  hydrateKeybindings(): void;
  /**
   * Binds (accelerator) or unbinds (null) a command. Answers the id of the command that already owns the
   * accelerator, in which case nothing changes, or null when the binding was stored.
   */
  setKeybinding(id: string, accel: string | null): string | null;
  resetKeybinding(id: string): void;
  clearKeybindings(): void;
  setThemeMode(mode: ThemeMode): void;
  setLocalePref(locale: LocaleSetting): void;
  setViewMode(mode: ViewMode): void;
  /** edit → split → preview → edit; anything else goes to edit. */
  cycleViewMode(): void;
  toggle(key: BooleanSettingKey): void;
  setOutlinePos(pos: OutlinePos | null): void;
  /** Kept within 12..32. */
  setFontSize(size: number): void;
  /** Kept within 1.2..2.4, not rounded. */
  setLineHeight(height: number): void;
  setAutoSaveDelay(ms: number): void;
}

export type SettingsState = Settings & SettingsActions;

/** The local-storage entry that holds the settings. */
export const SETTINGS_STORAGE_KEY = 'zuvra-markdown-settings';
const RECORD_VERSION = 1;

export const DEFAULT_SETTINGS: Settings = Object.freeze({
  themeMode: 'system',
  viewMode: 'split',
  previewScrollSync: true,
  sidebarVisible: true,
  tabBarVisible: true,
  toolbarVisible: true,
  outlineVisible: true,
  outlinePinned: false,
  outlinePos: null,
  breadcrumbVisible: true,
  statusBarVisible: true,
  typewriterMode: false,
  focusMode: false,
  sourceCodeMode: false,
  locale: 'auto',
  fontSize: 16,
  lineHeight: 1.6,
  lineNumbers: true,
  wordWrap: true,
  pasteAsMarkdown: true,
  autoComplete: true,
  autoSave: true,
  autoSaveDelay: 1000,
  imageStrategy: 'assetDir',
  keybindings: Object.freeze({}),
  keybindingVersion: 0,
} satisfies Settings);

const FONT_SIZE = { min: 12, max: 32 };
const LINE_HEIGHT = { min: 1.2, max: 2.4 };
const VIEW_CYCLE: Readonly<Record<string, ViewMode>> = { edit: 'split', split: 'preview', preview: 'edit' };

const clamp = (value: number, { min, max }: { min: number; max: number }) => Math.min(max, Math.max(min, value));

// --- reading a stored record ------------------------------------------------------------------------
// Stored values are used as they are, out-of-range ones included; only a value of the wrong type gives
// way to the default, so that no view has to cope with, say, a font size that is a string.

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown) => typeof value === 'string';
const isSwitch = (value: unknown) => typeof value === 'boolean';
const isNumber = (value: unknown) => typeof value === 'number' && Number.isFinite(value);
const isOutlinePos = (value: unknown) => value === null || (isRecord(value) && isNumber(value.x) && isNumber(value.y));

const HAS_SETTING_TYPE: { readonly [K in keyof Settings]: (value: unknown) => boolean } = {
  themeMode: isText,
  viewMode: isText,
  previewScrollSync: isSwitch,
  sidebarVisible: isSwitch,
  tabBarVisible: isSwitch,
  toolbarVisible: isSwitch,
  outlineVisible: isSwitch,
  outlinePinned: isSwitch,
  outlinePos: isOutlinePos,
  breadcrumbVisible: isSwitch,
  statusBarVisible: isSwitch,
  typewriterMode: isSwitch,
  focusMode: isSwitch,
  sourceCodeMode: isSwitch,
  locale: isText,
  fontSize: isNumber,
  lineHeight: isNumber,
  lineNumbers: isSwitch,
  wordWrap: isSwitch,
  pasteAsMarkdown: isSwitch,
  autoComplete: isSwitch,
  autoSave: isSwitch,
  autoSaveDelay: isNumber,
  imageStrategy: isText,
  keybindings: isRecord,
  keybindingVersion: isNumber,
};

const isSettingKey = (key: string): key is keyof Settings => Object.hasOwn(DEFAULT_SETTINGS, key);

/** The stored key bindings without entries that are neither an accelerator nor null. */
function keybindingsOf(stored: Record<string, unknown>): KeybindingMap {
  return Object.fromEntries(
    Object.entries(stored).filter(([, accel]) => accel === null || typeof accel === 'string'),
  ) as KeybindingMap;
}

/**
 * The state after loading: `current` overlaid with the stored members. Unknown members are kept (and
 * written back) so that a record from a newer build loses nothing; names of actions are never taken.
 */
function mergeStored(stored: unknown, current: SettingsState): SettingsState {
  if (!isRecord(stored)) return current;
  const merged: Record<string, unknown> = { ...current };
  for (const [key, value] of Object.entries(stored)) {
    if (isSettingKey(key)) {
      if (!HAS_SETTING_TYPE[key](value)) continue;
      merged[key] = key === 'keybindings' ? keybindingsOf(value as Record<string, unknown>) : value;
    } else if (typeof current[key as keyof SettingsState] !== 'function') {
      merged[key] = value;
    }
  }
  return merged as unknown as SettingsState;
}

/** Everything but the actions, in store order: the settings first, then the kept members. */
function persistedPart(state: SettingsState): Record<string, unknown> {
  return Object.fromEntries(Object.entries(state).filter(([, value]) => typeof value !== 'function'));
}

/** The user's preferences, loaded from local storage before the first render and written after every action. */
export const useSettingsStore = create<SettingsState>()(
  persist(
    (set, get) => ({
      ...DEFAULT_SETTINGS,

      setImageStrategy: (imageStrategy) => set({ imageStrategy }),

      hydrateKeybindings: () => {
        connectedKeybindingOverrides()?.loadOverrides(get().keybindings);
        set({ keybindingVersion: get().keybindingVersion + 1 });
      },

      setKeybinding: (id, accel) => {
        const overrides = requireKeybindingOverrides();
        const owner = overrides.setOverride(id, accel);
        if (owner !== null) return owner;
        set({ keybindings: overrides.snapshotOverrides(), keybindingVersion: get().keybindingVersion + 1 });
        return null;
      },

      resetKeybinding: (id) => {
        const overrides = requireKeybindingOverrides();
        overrides.resetOverride(id);
        set({ keybindings: overrides.snapshotOverrides(), keybindingVersion: get().keybindingVersion + 1 });
      },

      clearKeybindings: () => {
        requireKeybindingOverrides().clearOverrides();
        set({ keybindings: {}, keybindingVersion: get().keybindingVersion + 1 });
      },

      setThemeMode: (themeMode) => set({ themeMode }),
      setLocalePref: (locale) => set({ locale }),
      setViewMode: (viewMode) => set({ viewMode }),
      cycleViewMode: () => set({ viewMode: VIEW_CYCLE[get().viewMode] ?? 'edit' }),
      toggle: (key) => set({ [key]: !get()[key] }),
      setOutlinePos: (outlinePos) => set({ outlinePos }),
      setFontSize: (size) => set({ fontSize: clamp(size, FONT_SIZE) }),
      setLineHeight: (height) => set({ lineHeight: clamp(height, LINE_HEIGHT) }),
      setAutoSaveDelay: (autoSaveDelay) => set({ autoSaveDelay }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: RECORD_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: persistedPart,
      merge: mergeStored,
    },
  ),
);
