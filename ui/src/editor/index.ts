// The Markdown editor: the one view, its pane, and the operations the commands run on it.
export { getActiveEditor } from './activeEditor';
export {
  applyLineNumbers,
  applySourceCodeMode,
  applyWordWrap,
  createEditor,
  cursorPosition,
  scrollCursorToCenter,
  setEditorContextMenuHandler,
  type CursorPosition,
  type EditorCallbacks,
} from './createEditor';
export { clearDirCache } from './completion';
export { editorContextMenuItems } from './contextMenu';
export { Editor } from './Editor';
export { armPlainTextPaste } from './htmlPaste';
export * from './operations';
export { TableSizeDialog } from './TableSizeDialog';
