// Offers what the last run left unsaved when it did not end cleanly. Closes only through its buttons.
import { useState } from 'react';
import { translate } from '../i18n';
import { useUiStore, type SessionSnapshot } from '../state/uiStore';
import '../widgets/dialog.css';
import { useFileStore } from './fileStore';
import { restoreSession, unsavedCount } from './recovery';
import './RecoveryDialog.css';
import '../widgets/recoveryList.css';
import { clearSnapshot } from './session';

const two = (n: number) => String(n).padStart(2, '0');

/** A time as local year-month-day hour:minute, "2025-05-03 09:05". */
export function formatSavedAt(ms: number): string {
  const at = new Date(ms);
  if (Number.isNaN(at.getTime())) return '';
  const year = String(at.getFullYear()).padStart(4, '0');
  return `${year}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}:${two(at.getMinutes())}`;
}

export function RecoveryDialog({ snapshot }: { snapshot: SessionSnapshot }) {
  const [busy, setBusy] = useState(false);
  const [detailsShown, setDetailsShown] = useState(false);
  const unsaved = unsavedCount(snapshot);

  const close = () => {
    clearSnapshot();
    useUiStore.getState().setRecoverySession(null);
  };

  const restore = async () => {
    setBusy(true);
    try {
      await restoreSession(snapshot, useFileStore.getState().openFolder);
    } catch (error) {
      console.error('[recovery] 恢复失败', error);
    } finally {
      setBusy(false);
      close();
    }
  };

  return (
    <div className="modal-backdrop">
      <div className="dialog recovery-dialog" role="dialog">
        <div className="dialog-header">
          <div className="dialog-title">{translate('恢复上次未关闭的内容？')}</div>
        </div>
        <div className="dialog-body">
          <p className="recovery-text">
            {translate('上次似乎没有正常退出（{time}）。', { time: formatSavedAt(Number(snapshot.savedAt)) })}
            {unsaved > 0
              ? translate('有 {n} 个文件存在未保存的修改，可以帮你恢复。', { n: unsaved })
              : translate('可以帮你重新打开上次的文件。')}
          </p>
          <button type="button" className="link-btn" onClick={() => setDetailsShown(!detailsShown)}>
            {detailsShown ? translate('收起详情') : translate('查看将恢复的内容')}
          </button>
          {detailsShown && (
            <ul className="recovery-list">
              {snapshot.tabs.map((tab, i) => (
                <li key={i} className="recovery-item">
                  <span className="recovery-name">{String(tab?.name ?? '')}</span>
                  {tab?.dirty && <span className="recovery-badge unsaved">{translate('未保存')}</span>}
                  {!tab?.path && <span className="recovery-badge untitled">{translate('未命名')}</span>}
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="dialog-actions">
          <button type="button" className="btn" disabled={busy} onClick={close}>
            {translate('放弃')}
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void restore()}>
            {busy ? translate('恢复中…') : translate('恢复')}
          </button>
        </div>
      </div>
    </div>
  );
}
