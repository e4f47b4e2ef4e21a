// Asks what happens to the unsaved text of a tab the user closes.
import { translate } from '../i18n';
import { useUiStore } from '../state/uiStore';
import '../widgets/dialog.css';

export function CloseTabDialog() {
  const request = useUiStore((s) => s.closeTabRequest);
  const resolve = useUiStore((s) => s.resolveCloseTab);
  if (!request) return null;
  return (
    <div className="modal-backdrop" onMouseDown={() => resolve('cancel')}>
      <div className="dialog close-tab-dialog" role="dialog" onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-header">
          <div className="dialog-title">{translate('未保存的修改')}</div>
        </div>
        <div className="dialog-body">{translate('当前文档：{activeName}', { activeName: request.name })}</div>
        <div className="dialog-actions">
          <button type="button" className="btn" onClick={() => resolve('cancel')}>
            {translate('取消')}
          </button>
          <button type="button" className="btn danger" onClick={() => resolve('discard')}>
            {translate('放弃')}
          </button>
          <button type="button" className="btn primary" onClick={() => resolve('save')}>
            {translate('保存')}
          </button>
        </div>
      </div>
    </div>
  );
}
