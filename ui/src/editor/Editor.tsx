// The editor pane: the one editor view showing the active tab, its settings, its context menu, the
// empty state while no document is open, and the autosave timer.
import { useEffect, useRef, useState } from 'react';
import { setPendingTextFlusher, useTabStore } from '../documents/tabStore';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { ContextMenu } from '../widgets/ContextMenu';
import { useUiStore } from '../state/uiStore';
import { setActiveEditor } from './activeEditor';
import { editorContextMenuItems } from './contextMenu';
import { applyLineNumbers, applySourceCodeMode, applyWordWrap, createEditor, setEditorContextMenuHandler } from './createEditor';
import { runEditorCommand } from './editorActions';
import { PaneController } from './paneController';
import './Editor.css';

export function Editor() {
  const host = useRef<HTMLDivElement>(null);
  const controller = useRef<PaneController | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);

  const activeId = useTabStore((s) => s.activeId);
  const active = useTabStore((s) => s.tabs.find((tab) => tab.id === s.activeId) ?? null);
  const content = active?.content;
  const path = active?.path;
  const dirty = active?.dirty;
  const cloudDocKey = active?.cloudDocKey;
  const encoding = active ? (active.encoding ?? 'UTF-8') : undefined;

  const sourceCodeMode = useSettingsStore((s) => s.sourceCodeMode);
  const wordWrap = useSettingsStore((s) => s.wordWrap);
  const lineNumbers = useSettingsStore((s) => s.lineNumbers);
  const focusMode = useSettingsStore((s) => s.focusMode);
  const fontSize = useSettingsStore((s) => s.fontSize);
  const lineHeight = useSettingsStore((s) => s.lineHeight);
  const autoSave = useSettingsStore((s) => s.autoSave);
  const autoSaveDelay = useSettingsStore((s) => s.autoSaveDelay);
  const viewMode = useSettingsStore((s) => s.viewMode);

  useEffect(() => {
    setEditorContextMenuHandler((x, y) => setMenu({ x, y }));
    const view = createEditor(host.current!, '', {
      onChange: (update) => controller.current?.onChange(update),
      onCursor: (cursor) => useUiStore.getState().setCursor(cursor),
      isTypewriter: () => useSettingsStore.getState().typewriterMode,
    });
    const pane = new PaneController(view);
    controller.current = pane;
    setActiveEditor(view);
    setPendingTextFlusher(() => pane.handOver());
    return () => {
      setEditorContextMenuHandler(null);
      setPendingTextFlusher(null);
      setActiveEditor(null);
      controller.current = null;
      pane.destroy();
    };
  }, []);

  // A change of tab swaps that tab's own state into the view; this runs before the content check below.
  useEffect(() => {
    controller.current?.show(useTabStore.getState().activeTab());
  }, [activeId]);

  useEffect(() => {
    if (content !== undefined) controller.current?.contentChanged(content);
  }, [content]);

  useEffect(() => {
    controller.current?.armAutosave();
  }, [path, dirty, cloudDocKey, autoSave, autoSaveDelay]);

  useEffect(() => {
    const view = controller.current?.view;
    if (view) applySourceCodeMode(view, sourceCodeMode);
  }, [sourceCodeMode]);
  useEffect(() => {
    const view = controller.current?.view;
    if (view) applyWordWrap(view, wordWrap);
  }, [wordWrap]);
  useEffect(() => {
    const view = controller.current?.view;
    if (view) applyLineNumbers(view, lineNumbers);
  }, [lineNumbers]);

  const hostStyle = {
    '--editor-font-size': `${fontSize}px`,
    '--editor-line-height': String(lineHeight),
  } as React.CSSProperties;

  return (
    // The encoding the document was read in stays readable on the pane, as the status bar shows it.
    <div className={`editor-pane${viewMode === 'split' ? ' editor-pane-split' : ''}`} data-encoding={encoding}>
      {/* breadcrumbVisible and a tab is active: Breadcrumb */}
      <div
        ref={host}
        className={`editor-host${focusMode ? ' focus-mode' : ''}`}
        style={hostStyle}
      />
      {activeId === null && (
        <div className="editor-empty">
          <h2>{translate('Zuvra Markdown 全能编辑器')}</h2>
          <p>{translate('打开一个 Markdown 文件，或新建一篇文档开始写作')}</p>
          <div className="empty-actions">
            <button type="button" className="primary-btn" onClick={() => runEditorCommand('file.newFile')}>
              {translate('新建文件')}
            </button>
            <button type="button" className="ghost-btn" onClick={() => runEditorCommand('file.openFile')}>
              {translate('打开文件')}
            </button>
            <button type="button" className="ghost-btn" onClick={() => runEditorCommand('file.openFolder')}>
              {translate('打开文件夹')}
            </button>
          </div>
        </div>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={editorContextMenuItems()} onClose={() => setMenu(null)} />}
    </div>
  );
}
