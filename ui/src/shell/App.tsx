// The root view: lays out every region of the window, mounts the dialogs and notices, and runs the
// application-wide effects. Its only state is the resolved theme; everything else comes from stores.
//
// Views of later issues take their places below as they land (each place is marked): search
// panel, preview, outline, and the settings, sign-in, image-strategy,
// About, update, recovery, external-change, front-matter, table-size, quit and tray-hint overlays.
import { useEffect, useEffectEvent } from 'react';
import { appWindow, listen, setTrayLocale } from '../bridge';
import { useShortcutDispatcher } from '../commands';
import { CommandPalette } from '../commands/CommandPalette';
import { Toolbar } from '../commands/Toolbar';
import { CloudToast } from '../cloud/CloudToast';
import { useCloudStore } from '../cloud/cloudStore';
import { CloseTabDialog } from '../documents/CloseTabDialog';
import { Editor, TableSizeDialog } from '../editor';
import { getLocale, resolveLocale, setLocale, translate } from '../i18n';
import { FrontMatterDialog, OutlinePanel, PreviewPane } from '../render/PreviewPane';
import { useSettingsStore } from '../settings';
import { useResolvedTheme } from '../styles/theme';
import { useUiStore } from './uiStore';
import { openPaths } from './openPaths';
import { Breadcrumb } from './Breadcrumb';
import { QuitConfirmDialog } from './QuitConfirmDialog';
import { FileTreePanel } from './FileTreePanel';
import { TabBar } from './TabBar';
import { runQuitFlow } from './quitFlow';
import { StatusBar } from './StatusBar';
import { initStartupFile } from './startupFile';
import { TitleBar } from './TitleBar';
import './App.css';

/** Runs an asynchronous set-up once; its clean-up runs on unmount, or at once if that came first. */
function useSetupOnce(setup: () => Promise<() => void>) {
  const run = useEffectEvent(setup);
  useEffect(() => {
    let cleanup: (() => void) | undefined;
    let unmounted = false;
    void run().then((done) => {
      if (unmounted) done();
      else cleanup = done;
    });
    return () => {
      unmounted = true;
      cleanup?.();
    };
  }, []);
}

export function App() {
  useShortcutDispatcher();

  const localeSetting = useSettingsStore((s) => s.locale);
  const viewMode = useSettingsStore((s) => s.viewMode);
  const sidebarVisible = useSettingsStore((s) => s.sidebarVisible);
  const tabBarVisible = useSettingsStore((s) => s.tabBarVisible);
  const breadcrumbVisible = useSettingsStore((s) => s.breadcrumbVisible);
  const statusBarVisible = useSettingsStore((s) => s.statusBarVisible);
  const toolbarVisible = useSettingsStore((s) => s.toolbarVisible);
  const searchPanelOpen = useUiStore((s) => s.searchPanelOpen);
  const theme = useResolvedTheme();

  // The language changes during the render, so every view below draws in it in this same pass.
  const locale = resolveLocale(localeSetting);
  if (locale !== getLocale()) setLocale(locale);

  useEffect(() => {
    setTrayLocale(locale).catch(() => {});
    appWindow.setTitle(translate('Zuvra Markdown 全能编辑器')).catch(() => {});
  }, [locale]);

  // Marked place: drag and drop, `initDragDrop` (file hand-over issue), set up once like the next one.

  useSetupOnce(() => initStartupFile(openPaths));

  // The theme follows `themeMode` inside useResolvedTheme.
  // Marked place: the crash-recovery offer, `needsRecovery` / `readSnapshot` (documents issue).

  useEffect(() => {
    void useCloudStore.getState().restore();
  }, []);

  // Marked places (documents issue): the session snapshot on every change of the tab list, the
  // active tab or the workspace root, and the page-unload flush with the shutting-down flag, both
  // reading a reference object of the latest tab state refreshed on every render.

  useEffect(() => listen('tray:request-quit', () => void runQuitFlow()), []);

  // Marked places: `updateScheduler` (update issue); the watched paths and `watcher` start/stop
  // with `setExternalChange` as its handler (documents issue).

  // Each marked place below names the view that fills it and the condition it is shown under.
  return (
    <div className="app" data-theme={theme}>
      <TitleBar />
      <div className="app-body">
        {/* sidebarVisible: SearchPanel while searchPanelOpen, else the file tree */}
        {sidebarVisible && !searchPanelOpen && <FileTreePanel />}
        <div className="app-main">
          {tabBarVisible && <TabBar />}
          {toolbarVisible && viewMode !== 'preview' && <Toolbar />}
          {/* Above the panes until the editor pane shows the path bar in its own place at its top. */}
          {breadcrumbVisible && viewMode !== 'preview' && <Breadcrumb />}
          <div className={`workspace workspace-${viewMode}`}>
            {viewMode !== 'preview' && <Editor />}
            {viewMode !== 'edit' && <PreviewPane />}
          </div>
        </div>
        <OutlinePanel />
      </div>
      {statusBarVisible && <StatusBar />}
      <CommandPalette />
      {/* settingsOpen: SettingsDialog; loginOpen: LoginDialog; ImageStrategyDialog;
          aboutOpen: AboutDialog; updateInfo: UpdateDialog; recoverySession: RecoveryDialog;
          externalChange: ExternalChangeDialog */}
      <FrontMatterDialog />
      <TableSizeDialog />
      <CloseTabDialog />
      <CloudToast />
      <QuitConfirmDialog />
      {/* TrayHintToast */}
    </div>
  );
}
