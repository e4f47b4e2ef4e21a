// The one place where the user's actions live. Every way of triggering an action (keys, menus,
// toolbar, palette, buttons elsewhere) goes through `execute` with the command's id.

/** Groups the menus and the key-binding list; `paragraph` and `format` keys stay in text fields. */
export type CommandCategory = 'file' | 'edit' | 'paragraph' | 'format' | 'view' | 'window' | 'tabs' | 'account' | 'help';

/** A default accelerator per platform: `win` serves Windows and Linux, `mac` macOS. */
export interface KeybindingSpec {
  readonly win?: string;
  readonly mac?: string;
}

/** One user action. Nothing changes a record after registration. */
export interface Command {
  readonly id: string;
  /** Simplified-Chinese source text, shown through `translate` with `titleVars`. */
  readonly title: string;
  readonly titleVars?: Readonly<Record<string, string>>;
  readonly category: CommandCategory;
  readonly defaultKeybinding?: KeybindingSpec;
  readonly aliasKeybindings?: readonly KeybindingSpec[];
  /** Enabled while true; absent means always enabled. */
  readonly when?: () => boolean;
  /** Marks the command as a toggle; true while its state is on. */
  readonly checked?: () => boolean;
  readonly run: () => unknown;
}

export class CommandRegistry {
  readonly commands = new Map<string, Command>();

  /** Adds at the end; a repeated id keeps the first registration. */
  register(command: Command): void {
    if (this.commands.has(command.id)) {
      console.warn('[commands] 命令重复注册：' + command.id);
      return;
    }
    this.commands.set(command.id, command);
  }

  registerAll(commands: readonly Command[]): void {
    for (const command of commands) this.register(command);
  }

  get(id: string): Command | undefined {
    return this.commands.get(id);
  }

  /** Every command in registration order, as a fresh list. */
  all(): Command[] {
    return [...this.commands.values()];
  }

  byCategory(category: CommandCategory): Command[] {
    return this.all().filter((command) => command.category === category);
  }

  isEnabled(command: Command): boolean {
    return command.when ? command.when() : true;
  }

  /**
   * Runs the command when it exists and is enabled, and completes once its action has finished.
   * Never rejects: an unknown id is a warning, a failing action a console error.
   */
  async execute(id: string): Promise<void> {
    const command = this.commands.get(id);
    if (!command) {
      console.warn('[commands] 未注册的命令：' + id);
      return;
    }
    try {
      if (!this.isEnabled(command)) return;
      await command.run();
    } catch (error) {
      console.error('[commands] 执行失败 ' + id, error);
    }
  }
}

/** The registry of the whole interface, filled once at start-up by `registerCommands`. */
export const commandRegistry = new CommandRegistry();
