// The in-window menu bar: one menu per command category, each listing the commands that are
// enabled when it opens. It acts only through the registry; keys reach commands elsewhere.
import { useCallback, useRef, useState } from 'react';
import { translate } from '../i18n';
import { effectiveAccel } from './keybindings';
import { commandRegistry, type Command, type CommandCategory } from '../state/commandRegistry';
import { useOutsidePress } from '../widgets/useOutsidePress';
import './MenuBar.css';

/** The menus of the bar, in order. */
export const menuCategories: readonly { label: string; category: CommandCategory }[] = [
  { label: '文件', category: 'file' },
  { label: '编辑', category: 'edit' },
  { label: '段落', category: 'paragraph' },
  { label: '格式', category: 'format' },
  { label: '视图', category: 'view' },
  { label: '帮助', category: 'help' },
];

/** A command's title in the current language. */
export const commandTitle = (command: Command) => translate(command.title, command.titleVars);

function MenuEntry({ command, onChoose }: { command: Command; onChoose: (command: Command) => void }) {
  const isToggle = command.checked !== undefined;
  const checked = command.checked?.() ?? false;
  return (
    <button
      type="button"
      role="menuitemcheckbox"
      aria-checked={isToggle ? checked : undefined}
      className="menu-entry"
      onClick={() => onChoose(command)}
    >
      <span className="menu-check">{checked ? '✓' : ''}</span>
      <span className="menu-title">{commandTitle(command)}</span>
      <span className="menu-accel">{effectiveAccel(command) ?? ''}</span>
    </button>
  );
}

export function MenuBar() {
  const [open, setOpen] = useState<number | null>(null);
  const bar = useRef<HTMLDivElement>(null);

  const closeMenu = useCallback(() => setOpen(null), []);
  useOutsidePress(bar, open !== null, closeMenu);

  const choose = (command: Command) => {
    setOpen(null);
    void commandRegistry.execute(command.id);
  };

  return (
    <div className="menubar" ref={bar} role="menubar">
      {menuCategories.map(({ label, category }, index) => (
        <div className="menu" key={category}>
          <button
            type="button"
            className={`menu-button${open === index ? ' open' : ''}`}
            aria-haspopup="menu"
            aria-expanded={open === index}
            onClick={() => setOpen(open === index ? null : index)}
            onMouseEnter={() => {
              if (open !== null && open !== index) setOpen(index);
            }}
          >
            {translate(label)}
          </button>
          {open === index && (
            <div className="menu-popup" role="menu">
              {commandRegistry
                .byCategory(category)
                .filter((command) => commandRegistry.isEnabled(command))
                .map((command) => (
                  <MenuEntry key={command.id} command={command} onChoose={choose} />
                ))}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
