// The preview, the outline and the properties dialog as the root view mounts them: each follows the
// active tab of the tab store.
import { useTabStore } from '../documents';
import { getActiveEditor, gotoLine } from '../editor';
import { FrontMatterEditor } from './FrontMatterDialog';
import { OutlineView } from './OutlinePanel';
import { PreviewView } from './PreviewView';

const useActiveTab = () => useTabStore((s) => s.tabs.find((tab) => tab.id === s.activeId) ?? null);

/** The live preview of the active document. */
export function PreviewPane() {
  const tab = useActiveTab();
  return <PreviewView text={tab?.content ?? ''} path={tab?.path ?? null} documentId={tab?.id ?? null} editor={getActiveEditor} />;
}

const jumpEditor = (line: number) => {
  const view = getActiveEditor();
  if (!view) return false;
  gotoLine(view, line);
  return true;
};

/** The outline of the active document. */
export function OutlinePanel() {
  const tab = useActiveTab();
  return <OutlineView text={tab?.content ?? ''} gotoLine={jumpEditor} />;
}

/** The properties dialog of the active document. */
export function FrontMatterDialog() {
  const tab = useActiveTab();
  const save = (text: string) => {
    const { activeId, updateContent } = useTabStore.getState();
    if (activeId) updateContent(activeId, text);
  };
  return <FrontMatterEditor content={tab?.content ?? null} onSave={save} />;
}
