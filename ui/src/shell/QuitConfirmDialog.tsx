// Lists the unsaved documents when the user quits and lets them be saved, discarded, or kept open.
import { translate } from '../i18n';
import '../widgets/dialog.css';
import './QuitConfirmDialog.css';
import '../widgets/recoveryList.css';
import { useUiStore } from '../state/uiStore';

const LISTED = 8;

export function QuitConfirmDialog() {
  const request = useUiStore((s) => s.quitRequest);
  const resolve = useUiStore((s) => s.resolveQuitConfirm);
  if (!request) return null;
  const names = request.dirtyNames;
  return (
    <div className="modal-backdrop" onMouseDown={() => resolve('cancel')}>
      <div className="dialog quit-dialog" role="dialog" onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-header">
          <div className="dialog-title">{translate('有 {n} 个文档还没保存', { n: names.length })}</div>
        </div>
        <div className="dialog-body">
          <div>{translate('退出后这些内容将丢失：')}</div>
          <ul className="recovery-list">
            {names.slice(0, LISTED).map((name, i) => (
              <li key={i} className="recovery-item">
                <span className="recovery-name">{name}</span>
                <span className="recovery-badge unsaved">{translate('未保存')}</span>
              </li>
            ))}
            {names.length > LISTED && (
              <li className="recovery-item">{translate('…以及另外 {n} 个', { n: names.length - LISTED })}</li>
            )}
          </ul>
        </div>
        <div className="dialog-actions">
          <button type="button" className="btn" onClick={() => resolve('cancel')}>
            {translate('取消')}
          </button>
          <button type="button" className="btn danger" onClick={() => resolve('discard')}>
            {translate('直接退出')}
          </button>
          <button type="button" className="btn primary" onClick={() => resolve('save')}>
            {translate('保存并退出')}
          </button>
        </div>
      </div>
    </div>
  );
}
