import { useCloudStore } from '../cloud/cloudStore';
import { useTabStore } from '../documents/tabStore';
import { translate } from '../i18n';
import type { ContextMenuItem } from '../widgets/ContextMenu';
import { runEditorCommand } from './editorActions';
import { hasEmbeddedImage } from './imageStorage';


/** The editor's context menu as the state is now. */
export function editorContextMenuItems(): ContextMenuItem[] {
  const tab = useTabStore.getState().activeTab();
  const signedIn = useCloudStore.getState().profile !== null;
  const item = (label: string, command: string, enabled = true): ContextMenuItem => ({
    label: translate(label),
    disabled: !enabled,
    onClick: () => runEditorCommand(command),
  });
  return [
    item('剪切', 'edit.cut'),
    item('复制', 'edit.copy'),
    item('粘贴', 'edit.paste'),
    { label: '', separator: true },
    item(tab?.cloudDocKey ? '更新云端副本' : '上传到云文档', 'account.uploadCurrent', signedIn && tab !== null),
    item('内嵌图片外置为文件', 'image.externalizeBase64', !!tab?.path && hasEmbeddedImage(tab.content)),
    { label: '', separator: true },
    item('全选', 'edit.selectAll'),
    item('切换行注释', 'edit.toggleComment', tab !== null),
  ];
}
