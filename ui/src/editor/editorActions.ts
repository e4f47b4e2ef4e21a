// What the editor's context menu and its empty state run, by command id: the registry's commands,
// and the editor's own line-comment toggle (an HTML comment in Markdown), which the command table
// has no command for.
import { toggleComment } from '@codemirror/commands';
import { commandRegistry } from '../state/commandRegistry';
import { getActiveEditor } from './activeEditor';

/** Runs the command `id` through the registry; an unknown id only logs there. */
export function runEditorCommand(id: string): void {
  if (id === 'edit.toggleComment') {
    const view = getActiveEditor();
    if (view) toggleComment(view);
    return;
  }
  void commandRegistry.execute(id);
}
