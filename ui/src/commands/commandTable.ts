// Every command of the interface, in registration order: the order of the menus, the palette and
// the key-binding list, and the order that decides which command keeps a contested accelerator.
import type { EditorView } from '@codemirror/view';
import { appWindow, dialog } from '../bridge';
import { useCloudStore } from '../cloud/cloudStore';
import { fmtBytes } from '../cloud/fmtBytes';
import { dirName } from '../documents/paths';
import { translate } from '../i18n';
import { useSettingsStore, type BooleanSettingKey, type ViewMode } from '../settings';
import { useUiStore } from '../state/uiStore';
import { requestQuit, revealWindow, setDefaultEditor } from './windowOps';
import {
  checkUpdateWithFallback,
  cloudQuota,
  exportHtml,
  exportMarkdownCopy,
  exportPdf,
  printDocument,
  readClipboardText,
  toRichHtml,
  uploadCurrentDocument,
  writeClipboardHtml,
} from './services';
import { commandRegistry, type Command, type CommandCategory, type KeybindingSpec } from '../state/commandRegistry';
import { selectPreviewContent } from './shortcutDispatcher';
import { windowFlags } from './windowFlags';
import {
  activeTab,
  activeTabAsShown,
  armPlainTextPaste,
  clearRecent,
  closeActiveTab,
  copyEntryPath,
  cycleTab,
  deleteEntry,
  editing,
  externalizeBase64Images,
  findTab,
  flushPendingText,
  getActiveEditor,
  hasEmbeddedImage,
  hasOpenDocument,
  insertImageFromPicker,
  newTab,
  openFileFromPicker,
  openFolderFromPicker,
  requestRename,
  revealEntry,
  runFileSave,
  selectedTreePath,
  switchToIndex,
  workspaceRoot,
} from './workbench';

/** Runs `action` on the live editor view; nothing while no editor is mounted. */
export function withActiveEditor(action: (view: EditorView) => unknown): unknown {
  const view = getActiveEditor();
  return view ? action(view) : undefined;
}

// --- check-state predicates ------------------------------------------------------------------------

const settingFlag = (key: BooleanSettingKey) => () => useSettingsStore.getState()[key];
const viewModeIs = (mode: ViewMode) => () => useSettingsStore.getState().viewMode === mode;
const marker = (open: string, close: string = open) => () => {
  const view = getActiveEditor();
  return view ? editing.isInlineMarkerActive(view, open, close) : false;
};
const headingLevelIs = (level: number) => () => {
  const view = getActiveEditor();
  return view ? editing.currentHeadingLevel(view) === level : false;
};

const signedIn = () => useCloudStore.getState().profile !== null;
const settings = () => useSettingsStore.getState();
const ui = () => useUiStore.getState();

// --- record builders ------------------------------------------------------------------------------

/** A default accelerator: the Windows and Linux one, then the macOS one. */
const keys = (win: string | undefined, mac: string | undefined): KeybindingSpec => ({ win, mac });

type Entry = Omit<Command, 'category'>;
const inCategory = (category: CommandCategory, entries: Entry[]): Command[] =>
  entries.map((entry) => ({ ...entry, category }));

/** The active document's text, name and folder (none while untitled) for the export commands; nothing without one. */
function withActiveDocument(action: (text: string, name: string, folder: string | null) => unknown): unknown {
  const tab = activeTabAsShown();
  return tab ? action(tab.content, tab.name, tab.path ? dirName(tab.path) : null) : undefined;
}

async function toggleFullScreen(): Promise<void> {
  const fullscreen = await appWindow.isFullscreen();
  await appWindow.setFullscreen(!fullscreen);
  windowFlags.fullScreen = !fullscreen;
}

async function exportPdfOrPrint(text: string, name: string, folder: string | null): Promise<void> {
  try {
    await exportPdf(text, name, folder);
  } catch (error) {
    console.warn('[pdf] 静默导出失败，回退到打印', error);
    await printDocument(text, name);
  }
}

async function pasteAsPlainText(): Promise<void> {
  const text = await readClipboardText();
  if (text === null) {
    armPlainTextPaste();
    return;
  }
  withActiveEditor((view) => editing.replaceSelection(view, text));
}

async function copyAsRichText(): Promise<void> {
  const view = getActiveEditor();
  if (!view) return;
  const text = editing.selectionOrAll(view);
  if (!text.trim()) return;
  await writeClipboardHtml(await toRichHtml(text), text);
}

function insertTableOfRequestedSize(): void {
  if (!getActiveEditor()) return;
  void ui()
    .requestTableSize(3, 3)
    .then((size) => {
      const view = getActiveEditor();
      if (size && view) editing.insertTable(view, size.rows, size.cols);
    });
}

function toggleCloudPanel(): void {
  if (!settings().sidebarVisible) settings().toggle('sidebarVisible');
  document.querySelector<HTMLElement>('.cloud-folder-head')?.click();
}

async function uploadActiveDocument(): Promise<void> {
  const tab = activeTabAsShown();
  const root = workspaceRoot();
  const cloud = useCloudStore.getState();
  if (!tab) {
    cloud.setError(translate('没有打开的文档'));
    return;
  }
  try {
    const quota = await cloudQuota();
    if (quota.limit_bytes > 0 && quota.free_bytes <= 0) {
      await dialog.message(
        translate('云空间已满（{arg} / {arg2}）。\n\n', {
          arg: fmtBytes(quota.used_bytes),
          arg2: fmtBytes(quota.limit_bytes),
        }),
        { title: translate('云空间已满'), kind: 'warning' },
      );
      return;
    }
  } catch {
    // Without a quota answer the upload goes on: the store itself refuses when it is full.
  }
  let current = tab;
  if (!current.path) {
    cloud.setNotice(translate('请先保存文档，保存后将继续上传到云端'));
    await commandRegistry.execute('file.saveAs');
    const saved = findTab(tab.id);
    if (!saved?.path) return;
    current = saved;
  }
  await uploadCurrentDocument(current, root);
}

async function checkForUpdate(): Promise<void> {
  const info = await checkUpdateWithFallback();
  if (info.has_update) ui().setUpdateInfo(info);
  else if (info.latest_version) useCloudStore.getState().setNotice(translate('已是最新版本'));
  // A check that never reached the service is a failure, not good news.
  else useCloudStore.getState().setError(translate('暂时无法连接更新服务，请稍后再试'));
}

// --- the table ------------------------------------------------------------------------------------

const fileCommands = inCategory('file', [
  { id: 'file.newFile', title: '新建文件', defaultKeybinding: keys('Ctrl+N', 'Cmd+N'), run: () => newTab() },
  { id: 'file.openFile', title: '打开文件…', defaultKeybinding: keys('Ctrl+O', 'Cmd+O'), run: openFileFromPicker },
  {
    id: 'file.openFolder',
    title: '打开文件夹…',
    defaultKeybinding: keys('Ctrl+Shift+O', 'Cmd+Shift+O'),
    run: openFolderFromPicker,
  },
  {
    id: 'file.rename',
    title: '重命名',
    defaultKeybinding: keys('F2', 'F2'),
    when: () => selectedTreePath() !== null,
    run: requestRename,
  },
  {
    id: 'file.delete',
    title: '删除',
    defaultKeybinding: keys('Delete', 'Delete'),
    when: () => selectedTreePath() !== null,
    run: () => void deleteEntry(),
  },
  { id: 'file.reveal', title: '在文件管理器中显示', run: () => void revealEntry() },
  { id: 'file.copyPath', title: '复制文件路径', run: () => void copyEntryPath() },
  { id: 'file.clearRecent', title: '清空最近打开记录', run: clearRecent },
  {
    id: 'file.exportHtml',
    title: '导出为 HTML…',
    when: hasOpenDocument,
    run: () => withActiveDocument(exportHtml),
  },
  {
    id: 'file.exportMarkdown',
    title: '导出 Markdown 副本…',
    when: hasOpenDocument,
    run: () => withActiveDocument(exportMarkdownCopy),
  },
  {
    id: 'file.exportPdf',
    title: '导出为 PDF…',
    defaultKeybinding: keys('Ctrl+Alt+P', 'Cmd+Alt+P'),
    when: hasOpenDocument,
    run: () => withActiveDocument(exportPdfOrPrint),
  },
  {
    id: 'file.print',
    title: '打印（另存为 PDF）',
    when: hasOpenDocument,
    run: () => withActiveDocument((text, name) => printDocument(text, name)),
  },
  {
    id: 'file.quickOpen',
    title: '快速打开文件',
    defaultKeybinding: keys('Ctrl+P', 'Cmd+P'),
    run: () => ui().openPalette('file'),
  },
  { id: 'file.save', title: '保存', defaultKeybinding: keys('Ctrl+S', 'Cmd+S'), run: () => runFileSave(false) },
  {
    id: 'file.saveAs',
    title: '另存为…',
    defaultKeybinding: keys('Ctrl+Shift+S', 'Cmd+Shift+S'),
    run: () => runFileSave(true),
  },
  {
    id: 'file.closeTab',
    title: '关闭标签页',
    defaultKeybinding: keys('Ctrl+W', 'Cmd+W'),
    when: hasOpenDocument,
    run: closeActiveTab,
  },
  {
    id: 'file.closeWindow',
    title: '关闭窗口（隐藏到托盘）',
    defaultKeybinding: keys('Ctrl+Shift+W', 'Cmd+Shift+W'),
    run: () => void appWindow.close().catch(() => {}),
  },
]);

const quit: Command = { id: 'window.quit', title: '退出程序', category: 'window', run: () => void requestQuit() };

const preferences: Command = {
  id: 'file.preferences',
  title: '偏好设置',
  category: 'file',
  defaultKeybinding: keys('Ctrl+,', 'Cmd+,'),
  run: () => ui().setSettingsOpen(true),
};

const onEditor = (action: (view: EditorView) => unknown) => () => withActiveEditor(action);

const editCommands = inCategory('edit', [
  { id: 'edit.undo', title: '撤销', defaultKeybinding: keys('Ctrl+Z', 'Cmd+Z'), run: onEditor(editing.undo) },
  { id: 'edit.redo', title: '重做', defaultKeybinding: keys('Ctrl+Shift+Z', 'Cmd+Shift+Z'), run: onEditor(editing.redo) },
  { id: 'edit.cut', title: '剪切', defaultKeybinding: keys('Ctrl+X', 'Cmd+X'), run: () => void withActiveEditor(editing.cut) },
  { id: 'edit.copy', title: '复制', defaultKeybinding: keys('Ctrl+C', 'Cmd+C'), run: () => void withActiveEditor(editing.copy) },
  {
    id: 'edit.paste',
    title: '粘贴',
    defaultKeybinding: keys('Ctrl+V', 'Cmd+V'),
    run: () => void withActiveEditor(editing.paste),
  },
  {
    id: 'edit.pasteAsPlainText',
    title: '粘贴为纯文本',
    defaultKeybinding: keys('Ctrl+Alt+V', 'Cmd+Alt+V'),
    run: pasteAsPlainText,
  },
  {
    id: 'edit.copyAsRichText',
    title: '复制为富文本',
    defaultKeybinding: keys('Ctrl+Alt+C', 'Cmd+Alt+C'),
    when: hasOpenDocument,
    run: copyAsRichText,
  },
  {
    id: 'edit.selectAll',
    title: '全选',
    defaultKeybinding: keys('Ctrl+A', 'Cmd+A'),
    run: () => {
      const view = getActiveEditor();
      if (view) editing.selectAll(view);
      else selectPreviewContent();
    },
  },
  { id: 'edit.find', title: '查找', defaultKeybinding: keys('Ctrl+F', 'Cmd+F'), run: onEditor(editing.openFindPanel) },
  {
    id: 'edit.replace',
    title: '替换',
    defaultKeybinding: keys('Ctrl+H', 'Cmd+Alt+F'),
    run: onEditor(editing.openFindPanel),
  },
  {
    id: 'edit.findInFolder',
    title: '在文件夹中查找',
    defaultKeybinding: keys('Ctrl+Shift+F', 'Cmd+Shift+F'),
    // The panel lives in the sidebar: a hidden sidebar is shown, or the keys would seem to do nothing.
    run: () => {
      if (!settings().sidebarVisible) settings().toggle('sidebarVisible');
      ui().setSearchPanelOpen(true);
    },
  },
  {
    id: 'document.editFrontMatter',
    title: '文档属性（Front Matter）',
    defaultKeybinding: keys('Ctrl+Shift+D', 'Cmd+Shift+D'),
    when: hasOpenDocument,
    run: () => {
      // The dialog's rows and its save start from the stored text.
      flushPendingText();
      ui().setFrontMatterOpen(true);
    },
  },
]);

const HEADING_LEVELS = [1, 2, 3, 4, 5, 6];

const headingCommands: Entry[] = HEADING_LEVELS.map((level) => ({
  id: `paragraph.heading${level}`,
  title: '标题 {level}',
  titleVars: { level: String(level) },
  defaultKeybinding: keys(`Ctrl+Alt+${level}`, `Cmd+${level}`),
  checked: headingLevelIs(level),
  run: onEditor((view) => editing.setHeadingLevel(view, level)),
}));

const linePrefix = (prefix: string) => onEditor((view) => editing.toggleLinePrefix(view, prefix));
const blockAfterLine = (...lines: string[]) => onEditor((view) => editing.insertBlockAfterLine(view, lines));

const paragraphCommands = inCategory('paragraph', [
  ...headingCommands,
  {
    id: 'paragraph.promoteHeading',
    title: '提升标题级别',
    defaultKeybinding: keys('Ctrl+=', 'Cmd+='),
    run: onEditor((view) => editing.stepHeadingLevel(view, -1)),
  },
  {
    id: 'paragraph.demoteHeading',
    title: '降低标题级别',
    defaultKeybinding: keys('Ctrl+-', 'Cmd+-'),
    run: onEditor((view) => editing.stepHeadingLevel(view, 1)),
  },
  {
    id: 'paragraph.paragraph',
    title: '转为普通段落',
    defaultKeybinding: keys('Ctrl+Shift+0', 'Cmd+0'),
    checked: headingLevelIs(0),
    run: onEditor((view) => editing.setHeadingLevel(view, 0)),
  },
  {
    id: 'paragraph.table',
    title: '插入表格…',
    defaultKeybinding: keys('Ctrl+Shift+T', 'Cmd+Shift+T'),
    run: insertTableOfRequestedSize,
  },
  {
    id: 'paragraph.codeFence',
    title: '代码围栏',
    defaultKeybinding: keys('Ctrl+Shift+K', 'Cmd+Alt+C'),
    run: onEditor(editing.insertCodeFence),
  },
  {
    id: 'paragraph.quoteBlock',
    title: '引用块',
    defaultKeybinding: keys('Ctrl+Shift+Q', 'Cmd+Alt+Q'),
    run: linePrefix('> '),
  },
  {
    id: 'paragraph.mathBlock',
    title: '数学块',
    defaultKeybinding: keys('Ctrl+Alt+M', 'Cmd+Alt+M'),
    run: blockAfterLine('$$', '', '$$'),
  },
  {
    id: 'paragraph.htmlBlock',
    title: 'HTML 块',
    defaultKeybinding: keys('Ctrl+Alt+H', 'Cmd+Alt+J'),
    run: blockAfterLine('<div>', '', '</div>'),
  },
  {
    id: 'paragraph.orderList',
    title: '有序列表',
    defaultKeybinding: keys('Ctrl+Shift+7', 'Cmd+Shift+7'),
    aliasKeybindings: [keys('Ctrl+G', 'Cmd+Alt+O')],
    run: linePrefix('1. '),
  },
  {
    id: 'paragraph.bulletList',
    title: '无序列表',
    defaultKeybinding: keys('Ctrl+Shift+8', 'Cmd+Shift+8'),
    aliasKeybindings: [keys('Alt+-', 'Cmd+Alt+U')],
    run: linePrefix('- '),
  },
  {
    id: 'paragraph.taskList',
    title: '任务列表',
    defaultKeybinding: keys('Ctrl+Shift+X', 'Cmd+Alt+X'),
    run: linePrefix('- [ ] '),
  },
  {
    id: 'paragraph.horizontalRule',
    title: '水平分割线',
    defaultKeybinding: keys('Ctrl+Shift+-', 'Cmd+Alt+-'),
    run: blockAfterLine('---'),
  },
  {
    id: 'paragraph.frontMatter',
    title: '前置元数据',
    defaultKeybinding: keys('Ctrl+Shift+Y', 'Cmd+Alt+Y'),
    run: onEditor(editing.insertFrontMatterTemplate),
  },
]);

/** An inline-marker command: toggles the marker around the selection, checked while it surrounds it. */
const inlineMarker = (id: string, title: string, binding: KeybindingSpec, open: string, close = open): Entry => ({
  id,
  title,
  defaultKeybinding: binding,
  checked: marker(open, close),
  run: onEditor((view) => editing.toggleInlineMarker(view, open, close)),
});

const formatCommands = inCategory('format', [
  inlineMarker('format.bold', '粗体', keys('Ctrl+B', 'Cmd+B'), '**'),
  inlineMarker('format.italic', '斜体', keys('Ctrl+I', 'Cmd+I'), '*'),
  inlineMarker('format.underline', '下划线', keys('Ctrl+U', 'Cmd+U'), '<u>', '</u>'),
  inlineMarker('format.strikethrough', '删除线', keys('Ctrl+D', 'Cmd+D'), '~~'),
  inlineMarker('format.highlight', '高亮', keys('Ctrl+Shift+H', 'Cmd+Shift+H'), '=='),
  inlineMarker('format.inlineCode', '行内代码', keys('Ctrl+`', 'Cmd+`'), '`'),
  inlineMarker('format.inlineMath', '行内数学', keys('Ctrl+Shift+M', 'Cmd+Shift+M'), '$'),
  inlineMarker('format.superscript', '上标', keys('Ctrl+Shift+=', 'Cmd+Shift+='), '^'),
  inlineMarker('format.subscript', '下标', keys('Ctrl+Alt+-', 'Cmd+Alt+='), '~'),
  {
    id: 'format.hyperlink',
    title: '超链接',
    defaultKeybinding: keys('Ctrl+L', 'Cmd+L'),
    run: onEditor((view) => editing.toggleInlineMarker(view, '[', '](url)')),
  },
  {
    id: 'format.image',
    title: '图片',
    defaultKeybinding: keys('Ctrl+Shift+I', 'Cmd+Shift+I'),
    run: onEditor(insertImageFromPicker),
  },
  {
    id: 'format.clearFormat',
    title: '清除格式',
    defaultKeybinding: keys('Ctrl+Shift+R', 'Cmd+Shift+R'),
    run: onEditor(editing.clearInlineFormatting),
  },
]);

const toggleSetting = (id: string, title: string, key: BooleanSettingKey, binding?: KeybindingSpec): Entry => ({
  id,
  title,
  defaultKeybinding: binding,
  checked: settingFlag(key),
  run: () => settings().toggle(key),
});

const viewModeCommand = (id: string, title: string, mode: ViewMode, binding?: KeybindingSpec): Entry => ({
  id,
  title,
  defaultKeybinding: binding,
  checked: viewModeIs(mode),
  run: () => settings().setViewMode(mode),
});

const viewCommands = inCategory('view', [
  {
    id: 'view.commandPalette',
    title: '命令面板',
    defaultKeybinding: keys('Ctrl+Shift+P', 'Cmd+Shift+P'),
    run: () => ui().openPalette('command'),
  },
  toggleSetting('view.sourceCodeMode', '源码模式', 'sourceCodeMode', keys('Ctrl+E', 'Cmd+Alt+S')),
  toggleSetting('view.typewriterMode', '打字机模式', 'typewriterMode', keys('Ctrl+Shift+G', 'Cmd+Alt+T')),
  toggleSetting('view.focusMode', '专注模式', 'focusMode', keys('Ctrl+Shift+J', 'Cmd+Shift+J')),
  toggleSetting('view.toggleSidebar', '切换侧边栏', 'sidebarVisible', keys('Ctrl+J', 'Cmd+J')),
  toggleSetting('view.toggleOutline', '切换大纲', 'outlineVisible', keys('Ctrl+K', 'Cmd+K')),
  toggleSetting('view.toggleTabBar', '切换标签栏', 'tabBarVisible', keys('Ctrl+Shift+B', 'Cmd+Alt+B')),
  toggleSetting('view.toggleToolbar', '切换格式工具栏', 'toolbarVisible', keys('Ctrl+Alt+T', 'Cmd+Alt+K')),
  toggleSetting('view.toggleBreadcrumb', '切换面包屑', 'breadcrumbVisible'),
  toggleSetting('view.toggleStatusBar', '切换状态栏', 'statusBarVisible'),
  {
    id: 'view.cycleViewMode',
    title: '切换视图模式',
    defaultKeybinding: keys('Ctrl+/', 'Cmd+/'),
    run: () => settings().cycleViewMode(),
  },
  viewModeCommand('view.editOnly', '仅编辑区', 'edit', keys('Ctrl+Shift+E', 'Cmd+Shift+E')),
  viewModeCommand('view.splitView', '分栏（编辑 + 预览）', 'split'),
  viewModeCommand('view.previewOnly', '仅预览区', 'preview', keys('Ctrl+Shift+V', 'Cmd+Shift+V')),
  toggleSetting('view.toggleScrollSync', '编辑与预览滚动同步', 'previewScrollSync'),
  {
    id: 'view.toggleFullScreen',
    title: '切换全屏',
    defaultKeybinding: keys('F11', 'Ctrl+Cmd+F'),
    checked: () => windowFlags.fullScreen,
    run: toggleFullScreen,
  },
]);

const minimize: Command = {
  id: 'window.minimize',
  title: '最小化',
  category: 'window',
  defaultKeybinding: keys('Ctrl+M', 'Cmd+M'),
  run: () => void appWindow.minimize().catch(() => {}),
};

const TAB_ORDINALS = ['First', 'Second', 'Third', 'Fourth', 'Fifth', 'Sixth', 'Seventh', 'Eighth', 'Ninth', 'Tenth'];
const TAB_DIGITS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'];

const tabCommands = inCategory('tabs', [
  {
    id: 'tabs.cycleForward',
    title: '下一个标签页',
    defaultKeybinding: keys('Ctrl+Tab', 'Ctrl+Tab'),
    run: () => cycleTab(1),
  },
  {
    id: 'tabs.cycleBackward',
    title: '上一个标签页',
    defaultKeybinding: keys('Ctrl+Shift+Tab', 'Ctrl+Shift+Tab'),
    run: () => cycleTab(-1),
  },
  ...TAB_DIGITS.map((digit, index) => ({
    id: `tabs.switchTo${TAB_ORDINALS[index]}`,
    title: '切换到第 {n} 个标签页',
    titleVars: { n: String(index + 1) },
    defaultKeybinding: keys(`Ctrl+${digit}`, `Ctrl+${digit}`),
    run: () => switchToIndex(index),
  })),
]);

const accountCommands = inCategory('account', [
  {
    id: 'account.signIn',
    title: '登录 / 注册',
    when: () => !signedIn(),
    run: () => ui().setLoginOpen(true),
  },
  {
    id: 'account.signOut',
    title: '退出登录',
    when: signedIn,
    run: () => useCloudStore.getState().signOut(),
  },
  {
    id: 'account.cloudPanel',
    title: '云端文档',
    defaultKeybinding: keys('Ctrl+Shift+C', 'Cmd+Shift+C'),
    run: toggleCloudPanel,
  },
  {
    id: 'account.uploadCurrent',
    title: '上传当前文档到云端',
    when: signedIn,
    run: uploadActiveDocument,
  },
]);

const externalizeImages: Command = {
  id: 'image.externalizeBase64',
  title: '把内嵌图片外置为文件',
  category: 'format',
  when: () => {
    const tab = activeTab();
    return Boolean(tab?.path) && hasEmbeddedImage(tab?.content ?? '');
  },
  run: externalizeBase64Images,
};

const helpCommands = inCategory('help', [
  { id: 'help.setDefaultEditor', title: '设为默认 Markdown 编辑器', run: setDefaultEditor },
  { id: 'help.revealWindow', title: '窗口复位到屏幕中央', run: revealWindow },
  { id: 'help.about', title: '关于', run: () => ui().setAboutOpen(true) },
  { id: 'help.checkUpdate', title: '检查更新', run: checkForUpdate },
]);

/** Every command, in registration order. */
export const commandTable: readonly Command[] = [
  ...fileCommands,
  quit,
  preferences,
  ...editCommands,
  ...paragraphCommands,
  ...formatCommands,
  ...viewCommands,
  minimize,
  ...tabCommands,
  ...accountCommands,
  externalizeImages,
  ...helpCommands,
];

/** Fills the registry; the bootstrap calls it once, before the stored key bindings are loaded. */
export function registerCommands(): void {
  commandRegistry.registerAll(commandTable);
}
