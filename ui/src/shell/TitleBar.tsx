// The window's own title bar: the window has no system frame, so moving, maximising and closing it
// with the mouse all happen here.
import { useEffect, useState, type MouseEvent } from 'react';
import { appWindow } from '../bridge';
import { commandRegistry } from '../commands';
import { MenuBar } from '../commands/MenuBar';
import { AccountMenu } from '../cloud/AccountMenu';
import { windowFlags } from '../commands/windowFlags';
import { useActiveTab } from '../commands/workbench';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { Icon, type IconName } from '../widgets/Icon';
import { isMac } from '../bridge/platform';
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

interface PanelToggleProps {
  on: boolean;
  icon: IconName;
  /** Source texts; the key hints in the tooltips are fixed and do not follow rebinding. */
  label: string;
  tooltip: string;
  command: string;
}

function PanelToggle({ on, icon, label, tooltip, command }: PanelToggleProps) {
  return (
    <button
      type="button"
      className={`titlebar-icon-button${on ? ' on' : ''}`}
      aria-pressed={on}
      aria-label={translate(label)}
      title={translate(tooltip)}
      onClick={() => void commandRegistry.execute(command)}
    >
      <Icon name={icon} />
    </button>
  );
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
      <PanelToggle
        on={sidebarVisible}
        icon="sidebar"
        label="切换左侧栏"
        tooltip={sidebarVisible ? '折叠左侧栏（Ctrl+J）' : '展开左侧栏（Ctrl+J）'}
        command="view.toggleSidebar"
      />
      <MenuBar />
      <div className="titlebar-filler" data-window-drag onMouseDown={onDragAreaMouseDown} />
      <PanelToggle
        on={outlineVisible}
        icon="outline"
        label="打开导航"
        tooltip={outlineVisible ? '收起导航（Ctrl+K）' : '打开导航（Ctrl+K）'}
        command="view.toggleOutline"
      />
      <AccountMenu />
      {!isMac && windowButtons}
    </div>
  );
}
