// Default and user key bindings, and the keymap from accelerator to command id built from them.
import { connectKeybindingOverrides, type KeybindingMap } from '../settings/keybindingOverrides';
import { isMac } from '../bridge/platform';
import { commandRegistry, type Command, type CommandRegistry, type KeybindingSpec } from '../state/commandRegistry';

/** Accelerator → command id. */
export type Keymap = Map<string, string>;

const overrides = new Map<string, string | null>();

const platformSide = (spec: KeybindingSpec | undefined): string | undefined => (isMac ? spec?.mac : spec?.win);

/** The accelerator shown for a command: the user's override (null: none), else the platform default. */
export function effectiveAccel(command: Command): string | undefined {
  if (overrides.has(command.id)) return overrides.get(command.id) ?? undefined;
  return platformSide(command.defaultKeybinding);
}

/** Every accelerator that runs the command: the effective one, then its aliases. */
export function commandAccels(command: Command): string[] {
  const effective = effectiveAccel(command);
  const accels = effective ? [effective] : [];
  for (const alias of command.aliasKeybindings ?? []) {
    const accel = platformSide(alias);
    if (accel && accel !== effective) accels.push(accel);
  }
  return accels;
}

/** A new keymap; on a clash the command registered first keeps the accelerator, and it is logged. */
export function buildKeymap(registry: CommandRegistry = commandRegistry): Keymap {
  const keymap: Keymap = new Map();
  for (const command of registry.all()) {
    for (const accel of commandAccels(command)) {
      const holder = keymap.get(accel);
      if (holder !== undefined) {
        console.warn(`[keymap] 快捷键冲突：${accel}（${holder} 与 ${command.id}）`);
      } else {
        keymap.set(accel, command.id);
      }
    }
  }
  return keymap;
}

/**
 * Binds (accelerator) or unbinds (null) a command. Answers the id of another command that owns the
 * accelerator, changing nothing, or null once the binding is stored.
 */
export function setOverride(id: string, accel: string | null, registry: CommandRegistry = commandRegistry): string | null {
  const had = overrides.has(id);
  const previous = overrides.get(id);
  // Without its own entry the command's defaults and aliases count as its own below.
  overrides.delete(id);
  if (accel !== null) {
    const owner = buildKeymap(registry).get(accel);
    if (owner !== undefined && owner !== id) {
      if (had) overrides.set(id, previous ?? null);
      return owner;
    }
  }
  overrides.set(id, accel);
  return null;
}

export function resetOverride(id: string): void {
  overrides.delete(id);
}

export function clearOverrides(): KeybindingMap {
  overrides.clear();
  return {};
}

/** True also for an unbinding (null). */
export function hasOverride(id: string): boolean {
  return overrides.has(id);
}

export function snapshotOverrides(): KeybindingMap {
  return Object.fromEntries(overrides);
}

/** Replaces every override; ids no command has are kept and have no effect. */
export function loadOverrides(map: KeybindingMap | null | undefined): void {
  overrides.clear();
  for (const [id, accel] of Object.entries(map ?? {})) {
    if (accel === null || typeof accel === 'string') overrides.set(id, accel);
  }
}

connectKeybindingOverrides({
  loadOverrides,
  setOverride: (id, accel) => setOverride(id, accel),
  resetOverride,
  clearOverrides: () => void clearOverrides(),
  snapshotOverrides,
});
