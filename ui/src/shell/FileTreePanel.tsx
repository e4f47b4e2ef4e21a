// The sidebar: the workspace tree with its filter, inline creation and renaming, moves by dragging and
// context menus; without a workspace, the recent list.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import {
  clearRecent,
  copyText,
  createEntry,
  deleteFromTree,
  dirName,
  isMarkdownFile,
  moveInto,
  pickAndOpenFolder,
  RENAME_REQUEST_EVENT,
  renameEntry,
  revealPath,
  useFileStore,
  useRecentStore,
  useTabStore,
  baseName,
  type FileNode,
} from '../documents';
import { CloudDocsPanel } from '../cloud/CloudDocsPanel';
import { translate } from '../i18n';
import { ContextMenu, type ContextMenuItem } from '../widgets/ContextMenu';
import { TREE_ROW_HEIGHT, visibleRows, type TreeRow } from '../documents/FileTreeRows';
import { RecentPanel } from './RecentPanel';
import { useRowsInView } from '../documents/useRowsInView';
import './FileTreePanel.css';

type Creating = { parent: string; kind: 'file' | 'folder' };
type Menu = { x: number; y: number; node: FileNode | null };

/** A one-line field that commits once, on Enter or when it loses the focus, and cancels on Escape. */
function NameField({
  className,
  initial,
  placeholder,
  selectAll,
  onDone,
}: {
  className: string;
  initial: string;
  placeholder?: string;
  selectAll?: boolean;
  onDone: (value: string | null) => void;
}) {
  const [value, setValue] = useState(initial);
  const field = useRef<HTMLInputElement>(null);
  const finished = useRef(false);
  const finish = (answer: string | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(answer);
  };
  useEffect(() => {
    field.current?.focus();
    if (selectAll) field.current?.select();
  }, [selectAll]);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      finish(value);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      finish(null);
    }
  };
  return (
    <input
      ref={field}
      className={className}
      value={value}
      placeholder={placeholder}
      spellCheck={false}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(value)}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
    />
  );
}

/** The dragged entry while a press on a row has moved far enough to count as a drag. */
interface Drag {
  source: string;
  x: number;
  y: number;
  started: boolean;
}

const DRAG_THRESHOLD = 4;

/** The folder row under the pointer, as its path, other than `source`. */
function folderRowAt(x: number, y: number, source: string): string | null {
  const row = document.elementFromPoint(x, y)?.closest<HTMLElement>('.tree-row');
  const path = row?.dataset.path;
  return row?.dataset.dir === 'true' && path && path !== source ? path : null;
}

export function FileTreePanel() {
  const rootPath = useFileStore((s) => s.rootPath);
  const rootName = useFileStore((s) => s.rootName);
  const tree = useFileStore((s) => s.tree);
  const expanded = useFileStore((s) => s.expanded);
  const selectedPath = useFileStore((s) => s.selectedPath);
  const loading = useFileStore((s) => s.loading);
  const recentEmpty = useRecentStore((s) => s.files.length === 0 && s.folders.length === 0);

  const [filter, setFilter] = useState('');
  const [creating, setCreating] = useState<Creating | null>(null);
  const [renaming, setRenaming] = useState<{ path: string; name: string } | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [dragging, setDragging] = useState<string | null>(null);

  const sidebar = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const rowsBlock = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const justDragged = useRef(false);

  // Scrolling re-renders often; the rows change only with the tree, the open folders and the filter.
  const rows = useMemo(() => (rootPath ? visibleRows(tree, expanded, filter) : []), [rootPath, tree, expanded, filter]);

  const [first, last] = useRowsInView(rowsBlock, rows.length, TREE_ROW_HEIGHT);

  // The rename command asks by event; the row is scrolled into view so its field can show.
  useEffect(() => {
    const onRequest = (event: Event) => {
      const path = (event as CustomEvent<unknown>).detail;
      if (typeof path !== 'string' || !path) return;
      setRenaming({ path, name: baseName(path) });
      const index = visibleRows(useFileStore.getState().tree, useFileStore.getState().expanded, filter).findIndex(
        (row) => row.node.path === path,
      );
      const box = scroller.current;
      if (box && index >= 0) {
        const top = (rowsBlock.current?.offsetTop ?? 0) + index * TREE_ROW_HEIGHT;
        if (top < box.scrollTop || top + TREE_ROW_HEIGHT > box.scrollTop + box.clientHeight) box.scrollTop = top;
      }
    };
    window.addEventListener(RENAME_REQUEST_EVENT, onRequest);
    return () => window.removeEventListener(RENAME_REQUEST_EVENT, onRequest);
  }, [filter]);

  // A drag lives on the window from the press on a row until the button is released anywhere.
  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      const current = drag.current;
      if (!current) return;
      if (!current.started) {
        if (Math.abs(event.clientX - current.x) < DRAG_THRESHOLD && Math.abs(event.clientY - current.y) < DRAG_THRESHOLD) return;
        current.started = true;
        setDragging(current.source);
      }
      setDropTarget(folderRowAt(event.clientX, event.clientY, current.source));
    };
    const onUp = (event: MouseEvent) => {
      const current = drag.current;
      drag.current = null;
      if (!current?.started) return;
      setDragging(null);
      setDropTarget(null);
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      const root = useFileStore.getState().rootPath;
      if (!root || !sidebar.current?.contains(document.elementFromPoint(event.clientX, event.clientY))) return;
      void moveInto(current.source, folderRowAt(event.clientX, event.clientY, current.source) ?? root);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, []);

  const startCreating = (parent: string | null, kind: Creating['kind']) => {
    if (parent) setCreating({ parent, kind });
  };
  // From the header: beside the selected entry, else in the root.
  const headerParent = () => (selectedPath ? dirName(selectedPath) : rootPath);

  const finishCreating = (value: string | null) => {
    const job = creating;
    setCreating(null);
    if (job && value !== null && value.trim()) void createEntry(job.parent, value, job.kind);
  };

  const finishRenaming = (value: string | null) => {
    const job = renaming;
    setRenaming(null);
    if (job && value !== null) void renameEntry(job.path, value);
  };

  const onRowClick = (node: FileNode) => {
    if (justDragged.current) return;
    const files = useFileStore.getState();
    files.select(node.path);
    if (node.isDir) void files.toggleDir(node.path);
    else if (isMarkdownFile(node.name)) void useTabStore.getState().openPath(node.path);
  };

  const onRowMouseDown = (event: ReactMouseEvent, node: FileNode) => {
    if (event.button !== 0 || renaming?.path === node.path) return;
    if ((event.target as HTMLElement).closest('button')) return;
    drag.current = { source: node.path, x: event.clientX, y: event.clientY, started: false };
  };

  const openRowMenu = (event: ReactMouseEvent, node: FileNode) => {
    event.preventDefault();
    event.stopPropagation();
    useFileStore.getState().select(node.path);
    setMenu({ x: event.clientX, y: event.clientY, node });
  };

  const openMoreMenu = (event: ReactMouseEvent<HTMLButtonElement>, node: FileNode) => {
    event.stopPropagation();
    const box = event.currentTarget.getBoundingClientRect();
    useFileStore.getState().select(node.path);
    setMenu({ x: box.right - 180, y: box.bottom + 4, node });
  };

  const onBackgroundMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, node: null });
  };

  const backgroundItems = (): ContextMenuItem[] => [
    { label: translate('新建文件'), disabled: !rootPath, onClick: () => startCreating(rootPath, 'file') },
    { label: translate('新建文件夹'), disabled: !rootPath, onClick: () => startCreating(rootPath, 'folder') },
    { label: '', separator: true },
    { label: translate('刷新'), disabled: !rootPath, onClick: () => void useFileStore.getState().refresh() },
    { label: translate('打开文件夹…'), onClick: () => void pickAndOpenFolder() },
    { label: '', separator: true },
    { label: translate('清空最近打开记录'), onClick: clearRecent },
  ];

  const entryItems = (node: FileNode): ContextMenuItem[] => {
    const parent = node.isDir ? node.path : dirName(node.path);
    const items: ContextMenuItem[] = [];
    if (!node.isDir) {
      items.push({
        label: translate('打开'),
        disabled: !isMarkdownFile(node.name),
        onClick: () => void useTabStore.getState().openPath(node.path),
      });
    }
    items.push(
      { label: translate('新建文件'), onClick: () => startCreating(parent, 'file') },
      { label: translate('新建文件夹'), onClick: () => startCreating(parent, 'folder') },
      { label: '', separator: true },
      { label: translate('重命名'), hint: 'F2', onClick: () => setRenaming({ path: node.path, name: node.name }) },
      { label: translate('删除'), hint: 'Delete', danger: true, onClick: () => void deleteFromTree(node.path, node.isDir) },
      { label: '', separator: true },
      { label: translate('复制路径'), onClick: () => void copyText(node.path) },
      { label: translate('在文件管理器中显示'), onClick: () => void revealPath(node.path, 'sidebar') },
    );
    return items;
  };

  const headerButtons = [
    { title: translate('新建文件'), glyph: '＋', needsRoot: true, run: () => startCreating(headerParent(), 'file') },
    { title: translate('新建文件夹'), glyph: '🗀', needsRoot: true, run: () => startCreating(headerParent(), 'folder') },
    { title: translate('刷新'), glyph: '⟳', needsRoot: true, run: () => void useFileStore.getState().refresh() },
    { title: translate('打开文件夹'), glyph: '📂', needsRoot: false, run: () => void pickAndOpenFolder() },
  ];

  const renderRow = ({ node, depth }: TreeRow, index: number) => {
    const open = node.isDir && !!expanded[node.path];
    const classes = ['tree-row'];
    if (node.path === selectedPath) classes.push('selected');
    if (node.path === dropTarget) classes.push('drop-target');
    if (node.path === dragging) classes.push('dragging');
    const editing = renaming?.path === node.path;
    return (
      <div
        key={`${index}:${node.path}`}
        className={classes.join(' ')}
        style={{ top: index * TREE_ROW_HEIGHT, paddingLeft: 6 + 12 * depth }}
        title={node.path}
        data-path={node.path}
        data-dir={node.isDir ? 'true' : 'false'}
        onClick={() => onRowClick(node)}
        onMouseDown={(event) => onRowMouseDown(event, node)}
        onContextMenu={(event) => openRowMenu(event, node)}
      >
        <span className="tree-caret">{node.isDir ? (open ? '▼' : '▶') : ''}</span>
        <span className="tree-icon">{node.isDir ? '📁 ' : '📄 '}</span>
        {editing ? (
          <NameField className="tree-rename-input" initial={renaming?.name ?? node.name} selectAll onDone={finishRenaming} />
        ) : (
          <span className="tree-name">{node.name}</span>
        )}
        <button
          type="button"
          className="tree-more"
          title={translate('更多操作')}
          aria-label={translate('更多操作')}
          onClick={(event) => openMoreMenu(event, node)}
        >
          ⋯
        </button>
      </div>
    );
  };

  const trimmedFilter = filter.trim();
  let message: ReactNode = null;
  if (!rootPath) {
    message = recentEmpty ? (
      <div className="tree-empty">
        <div>{translate('尚未打开文件夹')}</div>
        <div>{translate('点击右上角 📂 选择工作区')}</div>
      </div>
    ) : (
      <div className="tree-empty compact">{translate('未打开文件夹 · 点右上角 📂 选工作区')}</div>
    );
  } else if (rows.length === 0 && !loading) {
    message = <div className="tree-empty">{trimmedFilter ? translate('没有匹配的文件') : translate('空文件夹')}</div>;
  }

  return (
    <div ref={sidebar} className="sidebar" onContextMenu={onBackgroundMenu}>
      <div className="sidebar-header">
        <div className="sidebar-title" title={rootPath ?? undefined}>
          {rootPath ? rootName : translate('未打开文件夹')}
        </div>
        {headerButtons.map(({ title, glyph, needsRoot, run }) => (
          <button key={glyph} type="button" className="icon-btn" title={title} disabled={needsRoot && !rootPath} onClick={run}>
            {glyph}
          </button>
        ))}
      </div>
      <input
        className="sidebar-search"
        value={filter}
        placeholder={translate('搜索文件…')}
        spellCheck={false}
        onChange={(event) => setFilter(event.target.value)}
      />
      {creating && (
        <NameField
          key={`${creating.parent}:${creating.kind}`}
          className="new-item-input"
          initial=""
          placeholder={creating.kind === 'file' ? translate('文件名（可省略 .md）') : translate('文件夹名称')}
          onDone={finishCreating}
        />
      )}
      <div ref={scroller} className="file-tree">
        <CloudDocsPanel query={filter} />
        {message}
        {!rootPath && <RecentPanel filter={filter} />}
        {rootPath && rows.length > 0 && (
          <div ref={rowsBlock} className="tree-rows" style={{ height: rows.length * TREE_ROW_HEIGHT }}>
            {rows.slice(first, last).map((row, offset) => renderRow(row, first + offset))}
          </div>
        )}
      </div>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          items={menu.node ? entryItems(menu.node) : backgroundItems()}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
