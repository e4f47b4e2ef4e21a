// The strip of open documents: switch, close, and close in groups from the menu. Every close goes
// through the asking close, so a tab holding unsaved text never goes without a question.
import { useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useCloudStore } from '../cloud/cloudStore';
import { uploadTabToCloud } from '../cloud/uploadGuardEntries';
import { closeTabAsking, useTabStore } from '../documents';
import { translate } from '../i18n';
import { ContextMenu, type ContextMenuItem } from '../widgets/ContextMenu';
import { closeAllTabs, closeOtherTabs } from './TabBarActions';
import './TabBar.css';

export function TabBar() {
  const tabs = useTabStore((s) => s.tabs);
  const activeId = useTabStore((s) => s.activeId);
  const [menu, setMenu] = useState<{ x: number; y: number; id: string } | null>(null);
  const signedIn = useCloudStore((s) => s.profile !== null);
  const unsynced = useCloudStore((s) => s.unsynced);
  const [uploadingId, setUploadingId] = useState<string | null>(null);
  const middlePressed = useRef<string | null>(null);

  if (tabs.length === 0) return null;

  const menuItems = (id: string): ContextMenuItem[] => {
    const tab = useTabStore.getState().tabs.find((candidate) => candidate.id === id);
    if (!tab) return [];
    const cloudEntry: ContextMenuItem[] = signedIn
      ? [
          {
            label: translate(uploadingId === id ? '上传中…' : '上传到云文档'),
            hint: tab.cloudDocKey ? translate('云端文档') : undefined,
            onClick: () => {
              setUploadingId(id);
              void uploadTabToCloud(id).finally(() => setUploadingId(null));
            },
          },
          { label: '', separator: true },
        ]
      : [];
    return [
      ...cloudEntry,
      { label: translate('关闭标签'), onClick: () => void closeTabAsking(id) },
      { label: translate('关闭其他标签'), onClick: () => void closeOtherTabs(id) },
      { label: translate('关闭所有标签'), onClick: () => void closeAllTabs() },
    ];
  };

  // A middle click is a press and release of the middle button on one tab. (The engine sends no
  // auxclick for it, and the press alone would start its auto-scroll.)
  const onMouseDown = (event: ReactMouseEvent, id: string) => {
    if (event.button !== 1) return;
    event.preventDefault();
    middlePressed.current = id;
  };
  const onMouseUp = (event: ReactMouseEvent, id: string) => {
    if (event.button !== 1) return;
    const pressed = middlePressed.current;
    middlePressed.current = null;
    if (pressed === id) void closeTabAsking(id);
  };

  return (
    <div className="tabbar" role="tablist">
      {tabs.map((tab) => (
        <div
          key={tab.id}
          role="tab"
          aria-selected={tab.id === activeId}
          className={tab.id === activeId ? 'tab active' : 'tab'}
          title={tab.path ?? translate('未保存')}
          data-tab-id={tab.id}
          onClick={() => useTabStore.getState().setActive(tab.id)}
          onMouseDown={(event) => onMouseDown(event, tab.id)}
          onMouseUp={(event) => onMouseUp(event, tab.id)}
          onContextMenu={(event) => {
            event.preventDefault();
            setMenu({ x: event.clientX, y: event.clientY, id: tab.id });
          }}
        >
          <span className="tab-name">{tab.name}</span>
          {tab.cloudDocKey && (
            <span
              className={unsynced.includes(tab.cloudDocKey) ? 'tab-cloud-badge unsynced' : 'tab-cloud-badge'}
              title={translate(unsynced.includes(tab.cloudDocKey) ? '未能上传到云端，稍后重试' : '云文档')}
            >
              ☁
            </span>
          )}
          {tab.dirty && <span className="tab-dirty">●</span>}
          <button
            type="button"
            className="tab-close"
            aria-label={translate('关闭标签')}
            onClick={(event) => {
              event.stopPropagation();
              void closeTabAsking(tab.id);
            }}
          >
            ✕
          </button>
        </div>
      ))}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.id)} onClose={() => setMenu(null)} />}
    </div>
  );
}
