// What the commands need of the documents, the workspace and the editor, in one place, so the
// command table reads as a list of calls. The document views land separately; until then there
// is no document and no editor, and the document commands say so.
import type { EditorView } from '@codemirror/view';
import { useCloudStore } from '../cloud/cloudStore';
import { translate } from '../i18n';

/** An open document as the commands see it. */
export interface DocTab {
  id: string;
  path: string | null;
  name: string;
  content: string;
  dirty: boolean;
  encoding?: string;
  cloudDocKey?: string | null;
}

function notYetBuilt(): void {
  useCloudStore.getState().setNotice(translate('尚未实现'));
}

export const getActiveEditor = (): EditorView | null => null;
export const activeTab = (): DocTab | undefined => undefined;
export const findTab = (_id: string): DocTab | undefined => undefined;
export const hasOpenDocument = (): boolean => activeTab() !== undefined;
export const selectedTreePath = (): string | null => null;
export const workspaceRoot = (): string | null => null;

export const newTab = () => notYetBuilt();
export const openFileFromPicker = async () => notYetBuilt();
export const openFolderFromPicker = async () => notYetBuilt();
export const openPath = async (_path: string) => notYetBuilt();
export const runFileSave = async (_saveAs: boolean) => notYetBuilt();
export const closeActiveTab = async () => notYetBuilt();
export const cycleTab = (_step: number) => notYetBuilt();
export const switchToIndex = (_index: number) => notYetBuilt();
export const requestRename = () => notYetBuilt();
export const deleteEntry = async () => notYetBuilt();
export const revealEntry = async () => notYetBuilt();
export const copyEntryPath = async () => notYetBuilt();
export const clearRecent = () => notYetBuilt();
export const insertImageFromPicker = async (_view: EditorView) => notYetBuilt();
export const externalizeBase64Images = async () => notYetBuilt();
export const armPlainTextPaste = () => {};

/** The editing operations the commands run on the editor view. */
export const editing = {
  undo: (_view: EditorView) => {},
  redo: (_view: EditorView) => {},
  cut: (_view: EditorView) => {},
  copy: (_view: EditorView) => {},
  paste: (_view: EditorView) => {},
  selectAll: (_view: EditorView) => {},
  openFindPanel: (_view: EditorView) => {},
  replaceSelection: (_view: EditorView, _text: string) => {},
  selectionOrAll: (_view: EditorView): string => '',
  toggleInlineMarker: (_view: EditorView, _open: string, _close?: string) => {},
  isInlineMarkerActive: (_view: EditorView, _open: string, _close?: string): boolean => false,
  clearInlineFormatting: (_view: EditorView) => {},
  setHeadingLevel: (_view: EditorView, _level: number) => {},
  stepHeadingLevel: (_view: EditorView, _step: number) => {},
  currentHeadingLevel: (_view: EditorView): number => 0,
  insertTable: (_view: EditorView, _rows: number, _cols: number) => {},
  insertCodeFence: (_view: EditorView) => {},
  toggleLinePrefix: (_view: EditorView, _prefix: string) => {},
  insertBlockAfterLine: (_view: EditorView, _lines: string[]) => {},
  insertFrontMatterTemplate: (_view: EditorView) => {},
};

/** The active document, redrawing the caller when it changes. */
export const useActiveTab = (): DocTab | undefined => undefined;

/** An entry of the workspace tree; `children` stays unset until a folder's contents were loaded. */
export interface TreeNode {
  name: string;
  path: string;
  isDir: boolean;
  children?: TreeNode[] | null;
}

/** The workspace tree's top level, redrawing the caller when it changes; empty without a folder. */
export const useWorkspaceTree = (): readonly TreeNode[] => [];

/** The recent files, newest first, redrawing the caller when they change. */
export const useRecentFiles = (): readonly { name: string; path: string }[] => [];

/** Whether any document is open, redrawing the caller when that changes. */
export const useHasOpenDocument = (): boolean => useActiveTab() !== undefined;
