export { eventToAccel, codeToKey } from './accelerators';
export { commandTable, registerCommands, withActiveEditor } from './commandTable';
export {
  buildKeymap,
  clearOverrides,
  commandAccels,
  effectiveAccel,
  hasOverride,
  loadOverrides,
  resetOverride,
  setOverride,
  snapshotOverrides,
} from './keybindings';
export { commandRegistry, CommandRegistry, type Command, type CommandCategory, type KeybindingSpec } from '../state/commandRegistry';
export { keyRecorder, selectPreviewContent, useShortcutDispatcher } from './shortcutDispatcher';
