export {
  connectKeybindingOverrides,
  type KeybindingMap,
  type KeybindingOverrides,
} from './keybindingOverrides';
export {
  DEFAULT_SETTINGS,
  SETTINGS_STORAGE_KEY,
  useSettingsStore,
  type BooleanSettingKey,
  type ImageStrategy,
  type LocaleSetting,
  type OutlinePos,
  type Settings,
  type SettingsActions,
  type SettingsState,
  type ThemeMode,
  type ViewMode,
} from './settingsStore';
