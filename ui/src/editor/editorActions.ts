// What the editor's context menu and its empty state run, by command id. Each entry is the action of
// that command as the command table defines it; ids without an action here are reported as unknown.
import { pickMarkdownFile } from '../documents/fileAccess';
import { useTabStore } from '../documents/tabStore';
import { getActiveEditor } from './activeEditor';
import { copySelection, cutSelection, editorSelectAll, pasteClipboardText } from './operations';

const withView = (action: (view: NonNullable<ReturnType<typeof getActiveEditor>>) => unknown) => () => {
  const view = getActiveEditor();
  if (view) void action(view);
};

const ACTIONS: Readonly<Record<string, () => void>> = {
  'edit.cut': withView(cutSelection),
  'edit.copy': withView(copySelection),
  'edit.paste': withView(pasteClipboardText),
  'edit.selectAll': withView(editorSelectAll),
  'file.newFile': () => void useTabStore.getState().newTab(),
  'file.openFile': async () => {
    const path = await pickMarkdownFile();
    if (path) await useTabStore.getState().openPath(path);
  },
};

/** Runs the command `id`; an id without an action only logs. */
export function runEditorCommand(id: string): void {
  const action = ACTIONS[id];
  if (action) action();
  else console.warn('[commands] 未注册的命令', id);
}
