// The window's own title bar: the window has no system frame, so moving, maximising and closing it
// with the mouse all happen here.
import { useEffect, useState, type MouseEvent } from 'react';
import { appWindow } from '../bridge';
import { commandRegistry } from '../commands';
import { MenuBar } from '../commands/MenuBar';
import { windowFlags } from '../commands/windowFlags';
import { useActiveTab } from '../commands/workbench';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { Icon } from './Icon';
import { isMac } from './platform';
import './TitleBar.css';

/**
 * A press directly on a drag area (not on its children) moves the window; a double press toggles
 * maximised, as a system title bar does.
 */
function onDragAreaMouseDown(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  event.preventDefault();
  if (event.detail >= 2) void appWindow.toggleMaximize().catch(() => {});
  else void appWindow.startDragging().catch(() => {});
}

/** Whether the window is maximised, asked again after every resize. */
function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    const ask = () => {
      appWindow.isMaximized().then((value) => live && setMaximized(value), () => {});
      appWindow.isFullscreen().then((value) => (windowFlags.fullScreen = value), () => {});
    };
    ask();
    window.addEventListener('resize', ask);
    return () => {
      live = false;
      window.removeEventListener('resize', ask);
    };
  }, []);
  return maximized;
}

export function TitleBar() {
  const sidebarVisible = useSettingsStore((s) => s.sidebarVisible);
  const outlineVisible = useSettingsStore((s) => s.outlineVisible);
  const activeName = useActiveTab()?.name;
  const maximized = useMaximized();
  const product = translate('Zuvra Markdown 全能编辑器');

  const windowButtons = (
    <div className="titlebar-window-buttons">
      <button
        type="button"
        className="titlebar-window-button"
        title={translate('最小化')}
        aria-label={translate('最小化')}
        onClick={() => void commandRegistry.execute('window.minimize')}
      >
        ─
      </button>
      <button
        type="button"
        className="titlebar-window-button"
        title={translate(maximized ? '向下还原' : '最大化')}
        aria-label={translate(maximized ? '向下还原' : '最大化')}
        onClick={() => void appWindow.toggleMaximize().catch(() => {})}
      >
        {maximized ? '❐' : '□'}
      </button>
      <button
        type="button"
        className="titlebar-window-button close"
        title={translate('关闭')}
        aria-label={translate('关闭')}
        onClick={() => void appWindow.close().catch(() => {})}
      >
        ✕
      </button>
    </div>
  );

  return (
    <div className={`titlebar${isMac ? ' mac' : ''}`} data-window-drag onMouseDown={onDragAreaMouseDown}>
      {isMac && windowButtons}
      <div
        className="titlebar-brand"
        data-window-drag
        title={activeName ? translate('当前文档：{activeName}', { activeName }) : product}
        onMouseDown={onDragAreaMouseDown}
      >
        <img src="/icon-32.png" alt="" width={16} height={16} draggable={false} />
        <span className="titlebar-title">{product}</span>
      </div>
      <button
        type="button"
        className={`titlebar-icon-button${sidebarVisible ? ' on' : ''}`}
        aria-pressed={sidebarVisible}
        aria-label={translate('切换左侧栏')}
        title={translate(sidebarVisible ? '折叠左侧栏（Ctrl+J）' : '展开左侧栏（Ctrl+J）')}
        onClick={() => void commandRegistry.execute('view.toggleSidebar')}
      >
        <Icon name="sidebar" />
      </button>
      <MenuBar />
      <div className="titlebar-filler" data-window-drag onMouseDown={onDragAreaMouseDown} />
      <button
        type="button"
        className={`titlebar-icon-button${outlineVisible ? ' on' : ''}`}
        aria-pressed={outlineVisible}
        aria-label={translate('打开导航')}
        title={translate(outlineVisible ? '收起导航（Ctrl+K）' : '打开导航（Ctrl+K）')}
        onClick={() => void commandRegistry.execute('view.toggleOutline')}
      >
        <Icon name="outline" />
      </button>
      {/* AccountMenu (cloud sign-in issue) */}
      {!isMac && windowButtons}
    </div>
  );
}
