// The cloud documents section at the top of the sidebar: the signed-in user's documents grouped in
// virtual folders, opened with a click, reordered and moved by dragging, with menus for the rest and
// the storage quota below.
import { memo, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import type { CloudDoc, CloudQuota } from '../bridge';
import { translate } from '../i18n';
import { ContextMenu, type ContextMenuItem } from '../widgets/ContextMenu';
import { PromptDialog } from '../widgets/PromptDialog';
import { formatRelativeTime } from '../widgets/relativeTime';
import { useRowsInView } from '../documents/useRowsInView';
import { cloudTitle } from './cloudAutoSave';
import {
  confirmDeleteCloudDoc,
  createCloudDir,
  deleteCloudDoc,
  moveCloudDoc,
  openCloudDoc,
  removeCloudDir,
  renameCloudDoc,
  reorderCloudDoc,
  saveCloudDocToLocal,
  uploadFileToCloud,
  type PanelState,
} from './cloudDocActions';
import {
  cloudPanelRows,
  isEmptyCloudDir,
  loadCloudDirs,
  quotaFillPercent,
  type CloudPanelRow,
} from './CloudDocsPanelModel';
import { useCloudStore } from './cloudStore';
import { fmtBytes } from './fmtBytes';
import { cloudQuota } from './invokeCloud';
import { useCloudDocGroups } from './useCloudDocGroups';
import './CloudDocsPanel.css';

type MenuTarget = { kind: 'section' } | { kind: 'dir'; dir: string } | { kind: 'doc'; docKey: string; title: string };

interface CloudDrag {
  key: string;
  dir: string;
  title: string;
  x: number;
  y: number;
  startX: number;
  startY: number;
  active: boolean;
}

export type CloudDropTarget = { type: 'row'; dir: string; beforeKey: string | null } | { type: 'dir'; dir: string };

const DRAG_DISTANCE = 5;
/** The height of every folder line and document row, in pixels; fixed, so the lines in view follow from the scroll. */
export const CLOUD_ROW_HEIGHT = 26;

/** Where a dragged document would land at (x, y): before or after a row of its own folder, or into another folder. */
export function dropTargetAt(x: number, y: number, drag: { key: string; dir: string }): CloudDropTarget | null {
  const hit = document.elementFromPoint(x, y);
  if (!(hit instanceof Element)) return null;
  const row = hit.closest<HTMLElement>('[data-cloud-doc]');
  if (row) {
    const dir = row.dataset.cloudDirgroup ?? '';
    const key = row.dataset.cloudDoc ?? '';
    if (dir !== drag.dir || key === drag.key) return null;
    const box = row.getBoundingClientRect();
    return { type: 'row', dir, beforeKey: y < box.top + box.height / 2 ? key : null };
  }
  const line = hit.closest<HTMLElement>('[data-cloud-dir]');
  if (line) {
    const dir = line.dataset.cloudDir ?? '';
    return dir === drag.dir ? null : { type: 'dir', dir };
  }
  return null;
}

const dirLabel = (dir: string) => (dir === '' ? translate('未分类') : dir);

// Memoised: the sidebar renders again as its tree scrolls, which changes nothing here.
export const CloudDocsPanel = memo(function CloudDocsPanel({ query }: { query: string }) {
  const profile = useCloudStore((s) => s.profile);
  const docs = useCloudStore((s) => s.docs);

  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [pulling, setPulling] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; target: MenuTarget } | null>(null);
  const [dirs, setDirs] = useState<string[]>(loadCloudDirs);
  const [newDir, setNewDir] = useState<string | null>(null);
  const [quota, setQuota] = useState<CloudQuota | null>(null);
  const [renaming, setRenaming] = useState<{ docKey: string; title: string; rel: string } | null>(null);
  const [drag, setDrag] = useState<CloudDrag | null>(null);
  const [dropTarget, setDropTarget] = useState<CloudDropTarget | null>(null);
  const suppressClick = useRef(false);
  const pullingNow = useRef<string | null>(null);
  const dirsNow = useRef(dirs);
  dirsNow.current = dirs;

  const signedIn = profile !== null;

  const refreshQuota = async () => {
    try {
      setQuota(await cloudQuota());
    } catch {
      // The last known quota stays on screen.
    }
  };

  const panel: PanelState = {
    pulling: () => pullingNow.current,
    setPulling: (key) => {
      pullingNow.current = key;
      setPulling(key);
    },
    setSaving,
    dirs: () => dirsNow.current,
    setDirs: (next) => {
      dirsNow.current = next;
      setDirs(next);
    },
    setQuota,
    refreshQuota,
  };

  useEffect(() => {
    if (!signedIn) return;
    void useCloudStore.getState().refreshDocs(!open);
    if (open) void refreshQuota();
  }, [profile, open]);

  // Grouped ahead, while closed too; only the lines in view are made and drawn: a listing may hold a
  // hundred thousand documents.
  const groups = useCloudDocGroups(docs, dirs, query);
  const rows = useMemo(() => cloudPanelRows(groups), [groups]);
  const rowsBlock = useRef<HTMLDivElement>(null);
  const [first, last] = useRowsInView(rowsBlock, open ? rows.count : 0, CLOUD_ROW_HEIGHT);

  if (!signedIn) return null;

  const byKey = (key: string): CloudDoc | undefined => {
    for (const group of groups) {
      const found = group.docs.find((doc) => doc.doc_key === key);
      if (found) return found;
    }
    return undefined;
  };

  const openMenu = (event: ReactMouseEvent, target: MenuTarget) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, target });
  };

  const menuItems = (target: MenuTarget): ContextMenuItem[] => {
    if (target.kind === 'doc') {
      const rel = byKey(target.docKey)?.rel_path ?? '';
      return [
        { label: translate('打开'), onClick: () => void openCloudDoc(target.docKey, target.title, rel, panel) },
        { label: translate('另存到本地…'), onClick: () => void saveCloudDocToLocal(target.docKey, target.title, panel) },
        { label: translate('重命名…'), onClick: () => setRenaming({ docKey: target.docKey, title: target.title, rel }) },
        { label: '', separator: true },
        {
          label: translate('从云端删除…'),
          danger: true,
          onClick: () =>
            void confirmDeleteCloudDoc(target.title).then((yes) => (yes ? deleteCloudDoc(target.docKey, target.title) : undefined)),
        },
      ];
    }
    if (target.kind === 'dir') {
      const items: ContextMenuItem[] = [
        { label: translate('上传文件到此目录…'), onClick: () => void uploadFileToCloud(target.dir, panel) },
      ];
      if (isEmptyCloudDir(target.dir, dirs, docs)) {
        items.push({ label: translate('删除此空目录'), danger: true, onClick: () => removeCloudDir(target.dir, panel) });
      }
      return items;
    }
    return [
      { label: translate('新建云端目录'), onClick: () => setNewDir('') },
      { label: translate('上传文件到云端…'), onClick: () => void uploadFileToCloud('', panel) },
      { label: '', separator: true },
      { label: translate('刷新'), onClick: () => void useCloudStore.getState().refreshDocs() },
    ];
  };

  // Dragging uses pointer events captured by the pressed row.
  const onRowPointerDown = (event: ReactPointerEvent<HTMLDivElement>, doc: CloudDoc, dir: string) => {
    if (event.button !== 0 || saving || pulling !== null) return;
    if ((event.target as HTMLElement).closest('button')) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const title = doc.title ?? '';
    setDrag({ key: doc.doc_key, dir, title, x: event.clientX, y: event.clientY, startX: event.clientX, startY: event.clientY, active: false });
  };

  const onRowPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!drag) return;
    const moved = Math.abs(event.clientX - drag.startX) + Math.abs(event.clientY - drag.startY);
    if (!drag.active && moved < DRAG_DISTANCE) return;
    if (!drag.active) {
      suppressClick.current = true;
      document.body.style.userSelect = 'none';
    }
    setDrag({ ...drag, active: true, x: event.clientX, y: event.clientY });
    setDropTarget(dropTargetAt(event.clientX, event.clientY, drag));
  };

  const onRowPointerUp = () => {
    const ended = drag;
    const target = dropTarget;
    setDrag(null);
    setDropTarget(null);
    if (!ended?.active) return;
    document.body.style.userSelect = '';
    if (target?.type === 'dir') void moveCloudDoc(ended.key, target.dir);
    else if (target?.type === 'row') {
      const shown = groups.find((group) => group.dir === target.dir)?.docs.map((doc) => doc.doc_key) ?? [];
      reorderCloudDoc(target.dir, ended.key, target.beforeKey, shown);
      panel.setDirs([...dirsNow.current]);
    }
    setTimeout(() => (suppressClick.current = false), 50);
  };

  const onRowClick = (doc: CloudDoc) => {
    if (suppressClick.current) return;
    void openCloudDoc(doc.doc_key, doc.title ?? '', doc.rel_path, panel);
  };

  const finishNewDir = (value: string | null) => {
    setNewDir(null);
    if (value !== null) createCloudDir(value, panel);
  };

  const renderRow = (row: CloudPanelRow, index: number) => {
    const top = index * CLOUD_ROW_HEIGHT;
    if (row.kind === 'dir') {
      return (
        <div
          key={`dir:${row.dir}`}
          className={dropTarget?.type === 'dir' && dropTarget.dir === row.dir ? 'cloud-folder-group drop-target' : 'cloud-folder-group'}
          style={{ top }}
          data-cloud-dir={row.dir}
          onContextMenu={(event) => openMenu(event, { kind: 'dir', dir: row.dir })}
        >
          <span>📁 {dirLabel(row.dir)}</span>
          <span className="cloud-folder-count">{row.count}</span>
        </div>
      );
    }
    const { doc, dir } = row;
    const classes = ['cloud-folder-item'];
    if (dropTarget?.type === 'row' && dropTarget.beforeKey === doc.doc_key) classes.push('drop-before');
    if (drag?.active && drag.key === doc.doc_key) classes.push('dragging');
    const updated = Date.parse(doc.updated_at ?? '');
    return (
      <div
        key={doc.doc_key}
        className={classes.join(' ')}
        style={{ top }}
        data-cloud-doc={doc.doc_key}
        data-cloud-dirgroup={dir}
        title={doc.rel_path || doc.title}
        onClick={() => onRowClick(doc)}
        onPointerDown={(event) => onRowPointerDown(event, doc, dir)}
        onPointerMove={onRowPointerMove}
        onPointerUp={onRowPointerUp}
        onPointerCancel={onRowPointerUp}
        onContextMenu={(event) => openMenu(event, { kind: 'doc', docKey: doc.doc_key, title: doc.title ?? '' })}
      >
        <span className="recent-name">
          <span className="name-text">
            📄 {doc.title}
            {pulling === doc.doc_key && translate(' …拉取中')}
          </span>
        </span>
        <span className="recent-meta">
          <span className="recent-time">{formatRelativeTime(updated)}</span>
        </span>
        <button
          type="button"
          className="link-btn recent-more-btn cloud-item-more"
          title={translate('更多操作')}
          aria-label={translate('更多操作')}
          disabled={saving || pulling === doc.doc_key}
          onClick={(event) => {
            event.stopPropagation();
            const box = event.currentTarget.getBoundingClientRect();
            setMenu({ x: box.right - 180, y: box.bottom + 4, target: { kind: 'doc', docKey: doc.doc_key, title: doc.title ?? '' } });
          }}
        >
          ⋯
        </button>
      </div>
    );
  };

  const full = quota !== null && quota.free_bytes <= 0;

  return (
    <div className="cloud-folder" onContextMenu={(event) => openMenu(event, { kind: 'section' })}>
      <div className="cloud-folder-head" title={translate('云端文档（右键可新建目录/上传）')} onClick={() => setOpen(!open)}>
        <span className="tree-caret">{open ? '▼' : '▶'}</span>
        <span className="name">
          ☁ {translate('云文档')}
          {docs.length > 0 && ` (${docs.length})`}
        </span>
      </div>
      {open && (
        <div className="cloud-folder-body">
          {newDir !== null && <NewDirField onDone={finishNewDir} />}
          {docs.length === 0 && dirs.length === 0 && (
            <div className="cloud-folder-hint">{translate('云端还没有文档。右键可新建目录或上传文件。')}</div>
          )}
          {rows.count > 0 && (
            <div ref={rowsBlock} className="cloud-folder-rows" style={{ height: rows.count * CLOUD_ROW_HEIGHT }}>
              {rows.slice(first, last).map((row, offset) => renderRow(row, first + offset))}
            </div>
          )}
          {drag?.active && (
            <div className="cloud-drag-ghost" style={{ left: drag.x + 10, top: drag.y + 8 }}>
              📄 {drag.title}
              {dropTarget?.type === 'dir' && translate(' → {arg}', { arg: dirLabel(dropTarget.dir) })}
            </div>
          )}
          {quota !== null && quota.limit_bytes > 0 && (
            <div className={full ? 'cloud-quota-mini full' : 'cloud-quota-mini'}>
              <div
                className="cloud-quota-mini-text"
                title={full ? undefined : translate('已用 {arg} / 总量 {arg2}', { arg: fmtBytes(quota.used_bytes), arg2: fmtBytes(quota.limit_bytes) })}
              >
                {full ? (
                  <span className="cloud-quota-full-label">{translate('云空间已满')}</span>
                ) : (
                  <span>{translate('云空间：{arg} / {arg2}', { arg: fmtBytes(quota.used_bytes), arg2: fmtBytes(quota.limit_bytes) })}</span>
                )}
              </div>
              <div className="cloud-quota-mini-bar">
                <div className="cloud-quota-mini-fill" style={{ width: `${quotaFillPercent(quota.used_bytes, quota.limit_bytes)}%` }} />
              </div>
            </div>
          )}
        </div>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.target)} onClose={() => setMenu(null)} />}
      {renaming && (
        <PromptDialog
          title={translate('重命名云文档')}
          label={translate('新的文档名称：')}
          defaultValue={cloudTitle(renaming.title)}
          okLabel={translate('重命名')}
          onSelect={(answer) => {
            if (answer !== null) void renameCloudDoc(renaming.docKey, renaming.title, renaming.rel, answer);
          }}
          onClose={() => setRenaming(null)}
        />
      )}
    </div>
  );
});

/** The new-folder field: commits once, on Enter or when it loses the focus; Escape drops it. */
function NewDirField({ onDone }: { onDone: (value: string | null) => void }) {
  const [value, setValue] = useState('');
  const done = useRef(false);
  const finish = (answer: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(answer);
  };
  return (
    <input
      className="new-item-input"
      autoFocus
      value={value}
      placeholder={translate('目录名称（如：工作 / 笔记 / 项目A）')}
      spellCheck={false}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') finish(value);
        else if (event.key === 'Escape') finish(null);
      }}
      onBlur={() => finish(value)}
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.stopPropagation()}
    />
  );
}
