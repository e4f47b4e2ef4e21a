// The root view: lays out every region of the window, mounts the dialogs and notices, and runs the
// application-wide effects. Its only state is the resolved theme; everything else comes from stores.
//
// Views of later issues take their places below as they land (each place is marked): search
// panel, preview, outline, and the settings, sign-in, image-strategy, About, update and
// front-matter overlays.
import { useEffect, useEffectEvent } from 'react';
import { appWindow, listen, setTrayLocale } from '../bridge';
import { useShortcutDispatcher } from '../commands';
import { Toolbar } from '../commands/Toolbar';
import { CloudToast } from '../cloud/CloudToast';
import { useCloudStore } from '../cloud/cloudStore';
import { RecoveryDialog } from '../documents/RecoveryDialog';
import { flushAtUnload, needsRecovery, readSnapshot, scheduleSnapshot, type SessionState } from '../documents/session';
import { useFileStore } from '../documents/fileStore';
import { flushPendingText, useTabStore } from '../documents/tabStore';
import { watcher } from '../documents/watcher';
import { offerExternalChange } from '../documents/watcherOffers';
import { Editor, TableSizeDialog } from '../editor';
import { getLocale, resolveLocale, setLocale, translate } from '../i18n';
import { FrontMatterDialog, OutlinePanel, PreviewPane } from '../render/PreviewPane';
import { useSettingsStore } from '../settings';
import { useResolvedTheme } from '../styles/theme';
import { useUpdateScheduler } from '../update/updateScheduler';
import { initDragDrop } from './dragDrop';
import {
  AboutDialog,
  CloseTabDialog,
  CommandPalette,
  ExternalChangeDialog,
  fetchLaterViews,
  ImageStrategyDialog,
  LoginDialog,
  SearchPanel,
  SettingsDialog,
  UpdateDialog,
} from './laterViews';
import { useUiStore } from '../state/uiStore';
import { openPaths } from './openPaths';
import { Breadcrumb } from './Breadcrumb';
import { QuitConfirmDialog } from './QuitConfirmDialog';
import { FileTreePanel } from './FileTreePanel';
import { TabBar } from './TabBar';
import { runQuitFlow } from './quitFlow';
import { StatusBar } from './StatusBar';
import { initStartupFile } from './startupFile';
import { TitleBar } from './TitleBar';
import { TrayHintToast } from './TrayHintToast';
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

/**
 * The open documents and the workspace as the stores hold them at this moment. Handlers registered
 * once (quit, unload) read through it, so they never see values captured earlier.
 */
function latestSession(): SessionState {
  const { tabs, activeId } = useTabStore.getState();
  return { tabs, activeId, rootPath: useFileStore.getState().rootPath };
}

/** The paths of the open files, in tab order. */
const watchedPaths = () => useTabStore.getState().tabs.flatMap((tab) => (tab.path === null ? [] : [tab.path]));

export function App() {
  useShortcutDispatcher();

  const localeSetting = useSettingsStore((s) => s.locale);
  const viewMode = useSettingsStore((s) => s.viewMode);
  const sidebarVisible = useSettingsStore((s) => s.sidebarVisible);
  const tabBarVisible = useSettingsStore((s) => s.tabBarVisible);
  const breadcrumbVisible = useSettingsStore((s) => s.breadcrumbVisible);
  const statusBarVisible = useSettingsStore((s) => s.statusBarVisible);
  const toolbarVisible = useSettingsStore((s) => s.toolbarVisible);
  const settingsOpen = useUiStore((s) => s.settingsOpen);
  const searchPanelOpen = useUiStore((s) => s.searchPanelOpen);
  const recoverySession = useUiStore((s) => s.recoverySession);
  const externalChange = useUiStore((s) => s.externalChange);
  const aboutOpen = useUiStore((s) => s.aboutOpen);
  const loginOpen = useUiStore((s) => s.loginOpen);
  const updateInfo = useUiStore((s) => s.updateInfo);
  const paletteOpen = useUiStore((s) => s.paletteOpen);
  const imageStrategyRequest = useUiStore((s) => s.imageStrategyRequest);
  const closeTabRequest = useUiStore((s) => s.closeTabRequest);
  const theme = useResolvedTheme();

  // The language changes during the render, so every view below draws in it in this same pass.
  const locale = resolveLocale(localeSetting);
  if (locale !== getLocale()) setLocale(locale);

  useEffect(() => {
    setTrayLocale(locale).catch(() => {});
    appWindow.setTitle(translate('Zuvra Markdown 全能编辑器')).catch(() => {});
  }, [locale]);

  // After the first screen's frame, so that their code is not on the way to it.
  useEffect(() => {
    const timer = setTimeout(() => void fetchLaterViews(), 0);
    return () => clearTimeout(timer);
  }, []);

  useSetupOnce(() => initDragDrop(openPaths));
  useSetupOnce(() => initStartupFile(openPaths));

  // The theme follows `themeMode` inside useResolvedTheme.

  useEffect(() => {
    if (needsRecovery()) useUiStore.getState().setRecoverySession(readSnapshot());
  }, []);

  useEffect(() => {
    void useCloudStore.getState().restore();
  }, []);

  // The snapshot follows the stores without rendering the root again on every keystroke. Closing the
  // recovery offer schedules one as well: what was restored is written without waiting for an edit.
  useEffect(() => {
    const schedule = () => {
      const { tabs, activeId, rootPath } = latestSession();
      scheduleSnapshot(tabs, activeId, rootPath);
    };
    schedule();
    const offTabs = useTabStore.subscribe((now, before) => {
      if (now.tabs !== before.tabs || now.activeId !== before.activeId) schedule();
    });
    const offRoot = useFileStore.subscribe((now, before) => {
      if (now.rootPath !== before.rootPath) schedule();
    });
    const offOffer = useUiStore.subscribe((now, before) => {
      if (before.recoverySession && !now.recoverySession) schedule();
    });
    return () => {
      offTabs();
      offRoot();
      offOffer();
    };
  }, []);

  useEffect(() => {
    const onUnload = () => {
      flushPendingText();
      const { tabs, activeId, rootPath } = latestSession();
      flushAtUnload(tabs, activeId, rootPath);
    };
    // The engine skips beforeunload when the window itself is closed; pagehide comes on every way out.
    window.addEventListener('beforeunload', onUnload);
    window.addEventListener('pagehide', onUnload);
    return () => {
      window.removeEventListener('beforeunload', onUnload);
      window.removeEventListener('pagehide', onUnload);
    };
  }, []);

  useEffect(() => listen('tray:request-quit', () => void runQuitFlow(latestSession)), []);

  useUpdateScheduler();

  useEffect(() => {
    let watched: string | null = null;
    const sync = () => {
      const paths = watchedPaths();
      const key = paths.join('\n');
      if (key === watched) return;
      watched = key;
      watcher.setPaths(paths);
    };
    sync();
    return useTabStore.subscribe(sync);
  }, []);

  useEffect(() => {
    watcher.start(offerExternalChange);
    return () => watcher.stop();
  }, []);

  // Each marked place below names the view that fills it and the condition it is shown under.
  return (
    <div className="app" data-theme={theme}>
      <TitleBar />
      <div className="app-body">
        {sidebarVisible && (searchPanelOpen ? <SearchPanel /> : <FileTreePanel />)}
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
      {paletteOpen && <CommandPalette />}
      {settingsOpen && <SettingsDialog />}
      {loginOpen && <LoginDialog onClose={() => useUiStore.getState().setLoginOpen(false)} />}
      {imageStrategyRequest && <ImageStrategyDialog />}
      {aboutOpen && <AboutDialog />}
      {updateInfo && (
        <UpdateDialog
          key={updateInfo.latest_version}
          info={updateInfo}
          onClose={() => useUiStore.getState().setUpdateInfo(null)}
        />
      )}
      {recoverySession && <RecoveryDialog snapshot={recoverySession} />}
      {externalChange && <ExternalChangeDialog key={externalChange.path} change={externalChange} />}
      <FrontMatterDialog />
      <TableSizeDialog />
      {closeTabRequest && <CloseTabDialog />}
      <CloudToast />
      <QuitConfirmDialog />
      <TrayHintToast />
    </div>
  );
}
