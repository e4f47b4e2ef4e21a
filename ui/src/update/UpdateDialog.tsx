// The prompt for a newer release: versions, notes, and buttons that open a download page in the
// user's browser. The program itself never downloads or runs anything.
import { useState } from 'react';
import { opener, type UpdateInfo } from '../bridge';
import { translate } from '../i18n';
import { PRODUCT_SITE } from '../i18n/sourceTexts';
import { DialogFrame } from '../widgets/DialogFrame';
import { skipVersion } from './updateService';
import '../widgets/dialog.css';
import './update.css';

// The notes come from outside and may be of any size; the dialog never lays out more than a
// screenful or two of them.
export const NOTES_SHOWN_CHARS = 64 * 1024;
export const NOTE_LINES_SHOWN = 300;
export const NOTE_LINE_CHARS = 500;
const CUT = '…';

/**
 * The lines of release notes as shown: trimmed, without empty lines and list markers; at most
 * `NOTE_LINES_SHOWN` lines of at most `NOTE_LINE_CHARS` characters each, what is cut off standing
 * as "…".
 */
export function noteLines(notes: string): string[] {
  const read = notes.length > NOTES_SHOWN_CHARS ? notes.slice(0, NOTES_SHOWN_CHARS) : notes;
  const lines = read
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line) => line.replace(/^[-*·]\s*/u, ''));
  const shown = lines
    .slice(0, NOTE_LINES_SHOWN)
    .map((line) => (line.length > NOTE_LINE_CHARS ? line.slice(0, NOTE_LINE_CHARS) + CUT : line));
  if (read !== notes || lines.length > NOTE_LINES_SHOWN) shown.push(CUT);
  return shown;
}

export interface UpdateDialogProps {
  info: UpdateInfo;
  onClose: () => void;
}

export function UpdateDialog({ info, onClose }: UpdateDialogProps) {
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const hasInstaller = info.installer_url !== '';
  const notes = noteLines(info.notes);

  // Both buttons hand their page to the user's browser; what each page offers for this desktop
  // (there is no installer here) is the release service's to decide, so the texts stay as they are.
  const download = async (url: string) => {
    setOpening(true);
    setError(null);
    try {
      await opener.openUrl(url);
      onClose();
    } catch (reason) {
      setError(translate(`打开下载链接失败，请手动访问 ${PRODUCT_SITE}（{arg}）`, { arg: String(reason) }));
      setOpening(false);
    }
  };
  const skip = () => {
    skipVersion(info.latest_version);
    onClose();
  };

  return (
    <DialogFrame
      title={translate('发现新版本')}
      className="update-dialog"
      onClose={onClose}
      actions={
        <div className="dialog-actions update-actions">
          {hasInstaller && (
            <button
              type="button"
              className="btn primary"
              data-download="installer"
              disabled={opening}
              onClick={() => void download(info.installer_url)}
            >
              {translate(opening ? '正在打开…' : '下载安装版')}
            </button>
          )}
          <button
            type="button"
            className={hasInstaller ? 'btn' : 'btn primary'}
            data-download="portable"
            disabled={opening}
            onClick={() => void download(info.download_url)}
          >
            {translate(opening ? '正在打开…' : '下载绿色版')}
          </button>
          <button type="button" className="btn" onClick={onClose}>
            {translate('稍后提醒')}
          </button>
          {!info.mandatory && (
            <button type="button" className="btn ghost" onClick={skip}>
              {translate('跳过此版本')}
            </button>
          )}
        </div>
      }
    >
      <div className="update-versions">
        <span className="update-ver old">{translate('当前 v{v}', { v: info.current })}</span>
        <span className="update-arrow">→</span>
        <span className="update-ver new">{translate('最新 v{v}', { v: info.latest_version })}</span>
      </div>
      {info.mandatory && (
        <p className="update-warn">{translate('这是重要更新，建议尽快升级 —— 旧版本可能不再受支持。')}</p>
      )}
      {notes.length > 0 ? (
        <ul className="update-notes">
          {notes.map((line, index) => (
            <li key={index}>{line}</li>
          ))}
        </ul>
      ) : (
        <p className="update-no-notes">{translate('本次更新未附说明，可前往官网查看。')}</p>
      )}
      <p className="update-hint">
        {translate('绿色版无需安装：下载后解压覆盖即可，文档与设置不会丢失。')}
        {hasInstaller && translate(' 安装版会自动关联 .md 文件（首次安装推荐）。')}
      </p>
      {error && <p className="upgrade-hint err">{error}</p>}
    </DialogFrame>
  );
}
