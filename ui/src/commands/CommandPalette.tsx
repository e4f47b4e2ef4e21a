// The palette: a search box over the commands ("command") or over the workspace's and the recent
// files ("file"). It draws nothing while closed.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../i18n';
import { useUiStore } from '../state/uiStore';
import { effectiveAccel } from './keybindings';
import { commandTitle } from './MenuBar';
import { commandRegistry, type Command, type CommandCategory } from '../state/commandRegistry';
import { openPath, useRecentFiles, useWorkspaceTree, type TreeNode } from './workbench';
import '../widgets/dialog.css';
import './CommandPalette.css';

/** Display names of the categories; `account` has none and shows its own name. */
export const categoryLabels: Partial<Record<CommandCategory, string>> = {
  file: '文件',
  edit: '编辑',
  paragraph: '段落',
  format: '格式',
  view: '视图',
  window: '窗口',
  tabs: '标签页',
  help: '帮助',
};

const COMMAND_LIMIT = 100;
const TREE_FILE_LIMIT = 100;
const RECENT_FILE_LIMIT = 50;

/** Plain case-insensitive containment; the query is not trimmed. */
export function paletteMatches(text: string, query: string): boolean {
  return query === '' || text.toLowerCase().includes(query.toLowerCase());
}

interface FileRow {
  name: string;
  path: string;
}

type Row = { kind: 'command'; command: Command } | { kind: 'file'; file: FileRow };

/** Files of the loaded tree whose names match, depth first in display order. */
export function matchingTreeFiles(nodes: readonly TreeNode[], query: string, limit = TREE_FILE_LIMIT): FileRow[] {
  const found: FileRow[] = [];
  const walk = (level: readonly TreeNode[]) => {
    for (const node of level) {
      if (found.length >= limit) return;
      if (!node.isDir) {
        if (paletteMatches(node.name, query)) found.push({ name: node.name, path: node.path });
      } else if (node.children) walk(node.children);
    }
  };
  walk(nodes);
  return found;
}

function commandRows(query: string): Row[] {
  return commandRegistry
    .all()
    .filter((command) => commandRegistry.isEnabled(command) && paletteMatches(commandTitle(command), query))
    .slice(0, COMMAND_LIMIT)
    .map((command) => ({ kind: 'command', command }));
}

export function CommandPalette() {
  const open = useUiStore((s) => s.paletteOpen);
  const mode = useUiStore((s) => s.paletteMode);
  const tree = useWorkspaceTree();
  const recent = useRecentFiles();
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setQuery('');
    setActive(0);
    input.current?.focus();
  }, [open]);

  const rows = useMemo<Row[]>(() => {
    if (!open) return [];
    if (mode === 'command') return commandRows(query);
    const files = matchingTreeFiles(tree, query);
    const chosen = files.length > 0 ? files : recent.filter((file) => paletteMatches(file.name, query)).slice(0, RECENT_FILE_LIMIT);
    return chosen.map((file) => ({ kind: 'file', file }));
  }, [open, mode, query, tree, recent]);

  if (!open) return null;

  const close = () => useUiStore.getState().closePalette();
  const choose = (row: Row | undefined) => {
    if (!row) return;
    close();
    if (row.kind === 'command') void commandRegistry.execute(row.command.id);
    else void openPath(row.file.path);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      setActive(rows.length ? (active + 1) % rows.length : 0);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setActive(rows.length ? (active - 1 + rows.length) % rows.length : 0);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      choose(rows[active]);
    }
  };

  return (
    <div className="overlay" onMouseDown={close}>
      <div className="palette" onMouseDown={(event) => event.stopPropagation()}>
        <input
          ref={input}
          className="palette-input"
          value={query}
          placeholder={translate(mode === 'command' ? '输入要执行的命令…' : '搜索要打开的文件…')}
          onChange={(event) => {
            setQuery(event.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
        />
        <div className="palette-list" role="listbox">
          {rows.length === 0 && <div className="palette-empty">{translate('没有匹配项')}</div>}
          {rows.map((row, index) => (
            <div
              key={row.kind === 'command' ? row.command.id : row.file.path}
              role="option"
              aria-selected={index === active}
              className={`palette-row${index === active ? ' active' : ''}`}
              onMouseEnter={() => setActive(index)}
              onClick={() => choose(row)}
            >
              {row.kind === 'command' ? (
                <>
                  <span className="palette-check">{row.command.checked?.() ? '✓' : ''}</span>
                  <span className="palette-title">{commandTitle(row.command)}</span>
                  <span className="meta">{effectiveAccel(row.command) ?? row.command.id}</span>
                </>
              ) : (
                <>
                  <span className="palette-title">{row.file.name}</span>
                  <span className="meta">{row.file.path}</span>
                </>
              )}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
