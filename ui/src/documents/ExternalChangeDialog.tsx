// Tells the user that another program changed the file of an open document, shows how the disk's
// text differs from the tab's, and lets them reload it, ignore it, or decide later. Closes only
// through its buttons.
import { useMemo, useState } from 'react';
import { translate } from '../i18n';
import type { ExternalChange } from '../state/uiStore';
import '../widgets/dialog.css';
import './ExternalChangeDialog.css';
import { diffLines, diffSummary } from './lineDiff';
import { baseName } from './paths';
import { useTabStore } from './tabStore';
import { ignoreExternalChange, reloadFromDisk } from './watcher';
import { closeExternalChange } from './watcherOffers';

/** The diff view lists at most this many changed lines. */
export const SHOWN_CHANGES = 300;

export function ExternalChangeDialog({ change }: { change: ExternalChange }) {
  const tab = useTabStore((s) => s.tabs.find((t) => t.path === change.path) ?? null);
  const [diffShown, setDiffShown] = useState(false);
  const diskText = typeof change.diskContent === 'string' ? change.diskContent : null;
  const tabText = tab?.content ?? null;

  const diff = useMemo(
    () => (tabText !== null && diskText !== null ? diffLines(tabText, diskText) : undefined),
    [tabText, diskText],
  );
  const changed = useMemo(() => (diff ? diff.filter((line) => line.type !== 'same') : []), [diff]);

  const reload = () => {
    reloadFromDisk(change);
    closeExternalChange();
  };
  const ignore = () => {
    ignoreExternalChange(change);
    closeExternalChange();
  };

  let summary: string | null = null;
  if (tab) {
    if (diskText === null) summary = translate('文件较大，未读取内容用于比较');
    else if (diff === null) summary = translate('文件较大，未计算详细差异');
    else if (diff) summary = translate('磁盘版本与当前内容相比：新增 {added} 行，删除 {removed} 行', diffSummary(diff));
  }

  return (
    <div className="modal-backdrop">
      <div className="dialog external-change-dialog" role="dialog">
        <div className="dialog-header">
          <div className="dialog-title">{translate('文件已被其它程序修改')}</div>
        </div>
        <div className="dialog-body">
          <p className="external-change-what">
            <strong>{baseName(change.path)}</strong> {translate('在编辑器外部被改动了。')}
          </p>
          <p className="external-change-path">{change.path}</p>
          {tab?.dirty && <p className="external-change-warning">{translate('你在本编辑器中还有未保存的修改，重新加载会覆盖这些内容。')}</p>}
          {summary && <p className="external-change-summary">{summary}</p>}
          {diffShown && diff && (
            <div className="external-change-diff">
              {changed.slice(0, SHOWN_CHANGES).map((line, i) => (
                <div key={i} className={`diff-line diff-${line.type}`}>
                  <span className="diff-sign">{line.type === 'add' ? '+' : '-'}</span>
                  {line.text === '' ? ' ' : line.text}
                </div>
              ))}
              {changed.length > SHOWN_CHANGES && <div className="diff-more">{translate('…仅显示前 300 处差异')}</div>}
            </div>
          )}
        </div>
        <div className="dialog-actions">
          {diff && (
            <button type="button" className="btn ghost" onClick={() => setDiffShown(!diffShown)}>
              {diffShown ? translate('隐藏差异') : translate('查看差异')}
            </button>
          )}
          <button type="button" className="btn" onClick={ignore}>
            {translate('忽略')}
          </button>
          <button type="button" className="btn" onClick={closeExternalChange}>
            {translate('稍后处理')}
          </button>
          <button type="button" className="btn primary" disabled={!tab || diskText === null} onClick={reload}>
            {translate('重新加载')}
          </button>
        </div>
      </div>
    </div>
  );
}
