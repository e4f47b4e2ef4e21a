/** Persisted key-binding overrides: command id → accelerator text, or null for a command the user unbound. */
export type KeybindingMap = Readonly<Record<string, string | null>>;

/**
 * The live key-binding overrides, owned by the shortcut dispatcher. The settings store keeps only their
 * persisted mirror and reaches the live map through this contract.
 */
export interface KeybindingOverrides {
  /** Replaces every live override by the entries of `map` (null empties them). */
  loadOverrides(map: KeybindingMap | null): void;
  /**
   * Binds `id` to `accel` (null unbinds it). Answers the id of another command that already owns the
   * accelerator, leaving the previous override of `id` as it was, or null when the binding was stored.
   */
  setOverride(id: string, accel: string | null): string | null;
  /** Removes the override of `id`, so its default binding applies again. */
  resetOverride(id: string): void;
  /** Removes every override. */
  clearOverrides(): void;
  /** A copy of the live overrides. */
  snapshotOverrides(): KeybindingMap;
}

let connected: KeybindingOverrides | null = null;

/** Called once by the shortcut dispatcher's module, before the bootstrap hydrates the key bindings. */
export function connectKeybindingOverrides(overrides: KeybindingOverrides): void {
  connected = overrides;
}

/** The live overrides, or null while the shortcut dispatcher has not connected them. */
export function connectedKeybindingOverrides(): KeybindingOverrides | null {
  return connected;
}

/** The live overrides for an action that changes them; there is nothing to change before they connect. */
export function requireKeybindingOverrides(): KeybindingOverrides {
  if (!connected) throw new Error('[settings] key-binding overrides are not connected yet');
  return connected;
}
