// The recent files and folders in the sidebar while no workspace is open: reopen, rename, reveal, copy
// the path of, or drop an entry.
import { useEffect, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useCloudStore } from '../cloud/cloudStore';
import { filesInCloud, uploadRecentFile } from '../cloud/uploadGuardEntries';
import {
  baseName,
  clearRecent,
  copyText,
  dirName,
  openRecentFile,
  openRecentFolder,
  renameRecentFile,
  revealPath,
  useRecentStore,
  type RecentEntry,
} from '../documents';
import { translate } from '../i18n';
import { ContextMenu, type ContextMenuItem } from '../widgets/ContextMenu';
import { PromptDialog } from '../widgets/PromptDialog';
import { formatRelativeTime } from '../widgets/relativeTime';

const SHOWN_FILES = 12;
const SHOWN_FOLDERS = 5;

/** Entries whose name or path holds the filter text (trimmed, any letter case). */
export function matchingEntries(entries: RecentEntry[], filter: string): RecentEntry[] {
  const text = filter.trim().toLowerCase();
  if (!text) return entries;
  return entries.filter((e) => e.name.toLowerCase().includes(text) || e.path.toLowerCase().includes(text));
}

/** The name of the folder that holds `path`: the last non-empty segment of its folder part. */
function folderLabel(path: string): string {
  const parts = dirName(path).split('/').filter(Boolean);
  return parts[parts.length - 1] ?? '';
}

type Menu = { x: number; y: number; entry: RecentEntry; kind: 'file' | 'folder' };

const report = (kind: 'notice' | 'error', text: string) => {
  const cloud = useCloudStore.getState();
  if (kind === 'notice') cloud.setNotice(text);
  else cloud.setError(text);
};

export function RecentPanel({ filter }: { filter: string }) {
  const files = useRecentStore((s) => s.files);
  const folders = useRecentStore((s) => s.folders);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [renaming, setRenaming] = useState<RecentEntry | null>(null);
  const signedIn = useCloudStore((s) => s.profile !== null);
  const cloudDocs = useCloudStore((s) => s.docs);
  const [uploadingPath, setUploadingPath] = useState<string | null>(null);
  const [inCloud, setInCloud] = useState<ReadonlySet<string>>(new Set());

  const filtering = filter.trim() !== '';
  const matchedFiles = matchingEntries(files, filter);
  const shownFiles = matchedFiles.slice(0, SHOWN_FILES);
  const shownKey = shownFiles.map((entry) => entry.path).join('\n');

  // Which shown files the cloud already holds as they are; a newer look replaces an older one.
  useEffect(() => {
    let current = true;
    const entries = shownKey ? shownKey.split('\n').map((path) => ({ path, name: baseName(path) })) : [];
    void filesInCloud(signedIn ? entries : []).then((found) => {
      if (current) setInCloud(found);
    });
    return () => {
      current = false;
    };
  }, [shownKey, cloudDocs, signedIn]);

  if (files.length === 0 && folders.length === 0) return null;

  const uploadEntry = (entry: RecentEntry) => {
    if (uploadingPath !== null) return;
    setUploadingPath(entry.path);
    void uploadRecentFile(entry.path, entry.name || baseName(entry.path)).finally(() => setUploadingPath(null));
  };
  const shownFolders = matchingEntries(folders, filter).slice(0, SHOWN_FOLDERS);

  const openMenu = (event: ReactMouseEvent, entry: RecentEntry, kind: Menu['kind']) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, entry, kind });
  };

  const menuItems = ({ entry, kind }: Menu): ContextMenuItem[] => {
    const shared: ContextMenuItem[] = [
      { label: translate('复制路径'), onClick: () => void copyText(entry.path) },
      { label: translate('在文件管理器中显示'), onClick: () => void revealPath(entry.path, 'sidebar') },
      { label: '', separator: true },
    ];
    if (kind === 'folder') {
      return [
        { label: translate('打开该文件夹'), onClick: () => void openRecentFolder(entry.path) },
        { label: '', separator: true },
        ...shared,
        { label: translate('从最近列表中移除'), danger: true, onClick: () => useRecentStore.getState().removeFolder(entry.path) },
      ];
    }
    return [
      { label: translate('打开'), onClick: () => void openRecentFile(entry.path) },
      ...(signedIn
        ? [
            {
              label: translate(
                uploadingPath === entry.path ? '上传中…' : inCloud.has(entry.path) ? '更新云端副本' : '上传到云文档',
              ),
              onClick: () => uploadEntry(entry),
            },
          ]
        : []),
      { label: translate('重命名…'), onClick: () => setRenaming(entry) },
      { label: '', separator: true },
      ...shared,
      { label: translate('从最近列表中移除'), danger: true, onClick: () => useRecentStore.getState().removeFile(entry.path) },
    ];
  };

  return (
    <div className="recent-panel">
      <div className="recent-head">
        <span>{translate('最近打开')}</span>
        <button type="button" className="link-btn" title={translate('清空最近打开的记录')} onClick={clearRecent}>
          {translate('清空')}
        </button>
      </div>
      {shownFolders.length > 0 && (
        <>
          <div className="recent-group">{translate('工作区')}</div>
          {shownFolders.map((entry) => (
            <div
              key={entry.path}
              className="recent-row recent-folder"
              title={entry.path}
              onClick={() => void openRecentFolder(entry.path)}
              onContextMenu={(event) => openMenu(event, entry, 'folder')}
            >
              <span className="recent-name">📁 {entry.name}</span>
              <span className="recent-time">{formatRelativeTime(entry.at)}</span>
            </div>
          ))}
        </>
      )}
      {shownFiles.length > 0 && (
        <>
          {shownFolders.length > 0 && <div className="recent-group">{translate('文件')}</div>}
          {shownFiles.map((entry) => (
            <div
              key={entry.path}
              className="recent-row recent-file"
              title={entry.path}
              onClick={() => void openRecentFile(entry.path)}
              onContextMenu={(event) => openMenu(event, entry, 'file')}
            >
              <div className="recent-line">
                <span className="recent-name">
                  📄 {entry.name}
                  {inCloud.has(entry.path) && (
                    <span className="recent-cloud-badge" title={translate('已在云端')}>
                      ☁
                    </span>
                  )}
                </span>
                <button
                  type="button"
                  className="tree-more"
                  title={translate('更多操作')}
                  aria-label={translate('更多操作')}
                  onClick={(event) => {
                    event.stopPropagation();
                    const box = event.currentTarget.getBoundingClientRect();
                    setMenu({ x: box.right - 180, y: box.bottom + 4, entry, kind: 'file' });
                  }}
                >
                  ⋯
                </button>
              </div>
              <div className="recent-meta">
                {signedIn && uploadingPath === entry.path && <span className="recent-uploading">{translate('上传中…')}</span>}
                <span className="recent-folder-name">{folderLabel(entry.path)}</span>
                <span className="recent-time">{formatRelativeTime(entry.at)}</span>
              </div>
            </div>
          ))}
        </>
      )}
      {filtering && shownFiles.length === 0 && shownFolders.length === 0 && (
        <div className="tree-empty">{translate('最近打开里没有匹配项')}</div>
      )}
      {!filtering && files.length > shownFiles.length && (
        <div className="recent-more">{translate('另有 {n} 个更早的文件', { n: files.length - shownFiles.length })}</div>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu)} onClose={() => setMenu(null)} />}
      {renaming && (
        <PromptDialog
          title={translate('重命名文件')}
          label={translate('新的文件名（目录不变）：{arg}', { arg: folderLabel(renaming.path) })}
          defaultValue={renaming.name || baseName(renaming.path)}
          okLabel={translate('重命名')}
          onSelect={(answer) => void renameRecentFile(renaming.path, answer, report)}
          onClose={() => setRenaming(null)}
        />
      )}
    </div>
  );
}
