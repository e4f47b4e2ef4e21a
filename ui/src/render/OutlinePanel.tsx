// The outline panel: the active document's headings as a tree that marks the heading the cursor stands
// under and jumps to a heading when clicked. It floats where the user drags it, or is pinned at the right.
import { useMemo, useState } from 'react';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { useUiStore } from '../state/uiStore';
import { useFloatingPanel } from './floatingPanel';
import {
  activeHeadingLine,
  collapseOutline,
  flattenOutline,
  jumpToSourceLine,
  type CollapseState,
  type OutlineNode,
} from './outline';
import { useOutline } from './outlineClient';
import './outline.css';

interface OutlineItemProps {
  node: OutlineNode;
  path: string;
  depth: number;
  collapsed: CollapseState;
  onToggle: (path: string) => void;
  activeLine: number;
  onJump: (line: number) => void;
}

export function OutlineItem({ node, path, depth, collapsed, onToggle, activeLine, onJump }: OutlineItemProps) {
  const hasChildren = node.children.length > 0;
  const isCollapsed = collapsed[path] === true;
  return (
    <>
      <div
        className={`outline-item${node.line === activeLine ? ' active' : ''}`}
        style={{ paddingLeft: 6 + 12 * depth }}
        title={node.text}
        onClick={() => onJump(node.line)}
      >
        <span
          className={`outline-caret${hasChildren ? '' : ' hidden'}`}
          onClick={(event) => {
            event.stopPropagation();
            if (hasChildren) onToggle(path);
          }}
        >
          {hasChildren ? (isCollapsed ? '▶' : '▼') : ''}
        </span>
        <span className={`outline-text level-${node.level}`}>{node.text}</span>
      </div>
      {!isCollapsed &&
        node.children.map((child, i) => (
          <OutlineItem
            key={i}
            node={child}
            path={`${path}-${i}`}
            depth={depth + 1}
            collapsed={collapsed}
            onToggle={onToggle}
            activeLine={activeLine}
            onJump={onJump}
          />
        ))}
    </>
  );
}

export interface OutlineViewProps {
  /** The active document's text (empty without one). */
  text: string;
  /** Moves the editor's cursor to a line; false without an editor. */
  gotoLine: (line: number) => boolean;
}

export function OutlineView({ text, gotoLine }: OutlineViewProps) {
  const visible = useSettingsStore((s) => s.outlineVisible);
  const pinned = useSettingsStore((s) => s.outlinePinned);
  const outlinePos = useSettingsStore((s) => s.outlinePos);
  const locale = useSettingsStore((s) => s.locale);
  const cursorLine = useUiStore((s) => s.cursor.line);
  const [collapsed, setCollapsed] = useState<CollapseState>({});
  const outline = useOutline(text, locale, visible);
  const activeLine = useMemo(() => activeHeadingLine(flattenOutline(outline), cursorLine), [outline, cursorLine]);
  const panel = useFloatingPanel({
    enabled: !pinned && visible,
    pos: outlinePos,
    onCommit: (pos) => useSettingsStore.getState().setOutlinePos(pos),
  });

  if (!visible) return null;

  const anyCollapsed = Object.keys(collapsed).length > 0;
  const toggle = (path: string) =>
    setCollapsed((state) => {
      const next: Record<string, true> = { ...state };
      if (next[path]) delete next[path];
      else next[path] = true;
      return next;
    });
  const onJump = (line: number) =>
    jumpToSourceLine(line, {
      viewMode: useSettingsStore.getState().viewMode,
      gotoLine,
      setCursor: (to) => useUiStore.getState().setCursor({ line: to, col: 1 }),
    });
  const settings = useSettingsStore.getState();

  return (
    <aside
      ref={panel.ref}
      className={`outline ${pinned ? 'pinned' : 'floating'}${panel.dragging ? ' dragging' : ''}`}
      style={pinned ? undefined : panel.style}
    >
      <div
        className="outline-header"
        title={pinned ? undefined : translate('拖动可移动到任意位置，双击标题栏复位')}
        onPointerDown={panel.onPointerDown}
        onDoubleClick={(event) => {
          if (!pinned && !(event.target as Element).closest('button')) panel.reset();
        }}
      >
        <span className="outline-title">{translate('大纲')}</span>
        <span className="outline-spacer" />
        <button
          type="button"
          className="icon-btn"
          title={translate(anyCollapsed ? '全部展开' : '全部折叠')}
          onClick={() => setCollapsed(anyCollapsed ? {} : collapseOutline(outline))}
        >
          {anyCollapsed ? '⊞' : '⊟'}
        </button>
        <button
          type="button"
          className="icon-btn"
          title={translate(pinned ? '取消固定' : '固定到右侧')}
          onClick={() => settings.toggle('outlinePinned')}
        >
          {pinned ? '⇥' : '⇤'}
        </button>
        <button type="button" className="icon-btn" title={translate('关闭')} onClick={() => settings.toggle('outlineVisible')}>
          ✕
        </button>
      </div>
      <div className="outline-list">
        {outline.length === 0 ? (
          <div className="outline-empty">{translate('暂无标题')}</div>
        ) : (
          outline.map((node, i) => (
            <OutlineItem
              key={i}
              node={node}
              path={String(i)}
              depth={0}
              collapsed={collapsed}
              onToggle={toggle}
              activeLine={activeLine}
              onJump={onJump}
            />
          ))
        )}
      </div>
    </aside>
  );
}
