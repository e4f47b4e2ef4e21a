// What the commands need of the documents, the workspace and the editor, in one place, so the
// command table reads as a list of calls.
import type { EditorView } from '@codemirror/view';
import {
  closeTabAsking,
  flushPendingText,
  pickAndOpenFolder,
  pickMarkdownFile,
  runFileSave as saveActive,
  useFileStore,
  useRecentStore,
  useTabStore,
  type FileNode,
  type Tab,
} from '../documents';
import * as operations from '../editor';

export { armPlainTextPaste, getActiveEditor } from '../editor';
export { flushPendingText } from '../documents';

/** An open document as the commands see it. */
export type DocTab = Tab;

const tabs = () => useTabStore.getState();

export const activeTab = (): DocTab | undefined => tabs().activeTab() ?? undefined;
/** The active tab holding the text on screen: for commands that take the text away (export, upload). */
export const activeTabAsShown = (): DocTab | undefined => {
  flushPendingText();
  return activeTab();
};
export const findTab = (id: string): DocTab | undefined => tabs().tabs.find((tab) => tab.id === id);
export const hasOpenDocument = (): boolean => tabs().tabs.length > 0;
export const selectedTreePath = (): string | null => useFileStore.getState().selectedPath;
export const workspaceRoot = (): string | null => useFileStore.getState().rootPath;

export const newTab = () => void tabs().newTab();
export async function openFileFromPicker(): Promise<void> {
  const path = await pickMarkdownFile();
  if (path) await tabs().openPath(path);
}
export const openFolderFromPicker = pickAndOpenFolder;
export const openPath = async (path: string) => void (await tabs().openPath(path));
export const runFileSave = (saveAs: boolean) => saveActive(saveAs);
export async function closeActiveTab(): Promise<void> {
  const id = tabs().activeId;
  if (id) await closeTabAsking(id);
}
export const cycleTab = (step: 1 | -1) => tabs().cycleTab(step);
export const switchToIndex = (index: number) => tabs().switchToIndex(index);
export { clearRecent, copyEntryPath, deleteEntry, requestRename, revealEntry } from '../documents';
export { insertImageFromPicker, externalizeActiveDocumentImages as externalizeBase64Images } from '../editor/imageInsert';
export { hasEmbeddedImage } from '../editor/imageStorage';

/** The selection's text, or the whole text when nothing is selected. */
function selectionOrAll(view: EditorView): string {
  const { from, to } = view.state.selection.main;
  return from === to ? view.state.doc.toString() : view.state.sliceDoc(from, to);
}

/** The editing operations the commands run on the editor view. */
export const editing = {
  undo: operations.editorUndo,
  redo: operations.editorRedo,
  cut: operations.cutSelection,
  copy: operations.copySelection,
  paste: operations.pasteClipboardText,
  selectAll: operations.editorSelectAll,
  openFindPanel: operations.openFindPanel,
  replaceSelection: (view: EditorView, text: string) => view.dispatch(view.state.replaceSelection(text)),
  selectionOrAll,
  toggleInlineMarker: operations.toggleInlineMarker,
  isInlineMarkerActive: operations.isInlineMarkerActive,
  clearInlineFormatting: operations.clearInlineFormatting,
  setHeadingLevel: operations.setHeadingLevel,
  stepHeadingLevel: operations.stepHeadingLevel,
  currentHeadingLevel: operations.currentHeadingLevel,
  insertTable: operations.insertTable,
  insertCodeFence: (view: EditorView) => operations.insertCodeFence(view),
  toggleLinePrefix: operations.toggleLinePrefix,
  insertBlockAfterLine: (view: EditorView, lines: string[]) => operations.insertBlockAfterLine(view, lines.join('\n')),
  insertFrontMatterTemplate: operations.insertFrontMatterTemplate,
};

/** The active document, redrawing the caller when it changes. */
export const useActiveTab = (): DocTab | undefined =>
  useTabStore((s) => s.tabs.find((tab) => tab.id === s.activeId));

/** Whether any document is open, redrawing the caller when that changes. */
export const useHasOpenDocument = (): boolean => useTabStore((s) => s.tabs.length > 0);

/** An entry of the workspace tree; `children` stays unset until a folder's contents were loaded. */
export type TreeNode = FileNode;

/** The workspace tree's top level, redrawing the caller when it changes; empty without a folder. */
export const useWorkspaceTree = (): readonly TreeNode[] => useFileStore((s) => s.tree);

/** The recent files, newest first, redrawing the caller when they change. */
export const useRecentFiles = (): readonly { name: string; path: string }[] => useRecentStore((s) => s.files);
