// The About box: the product, its version, and a check for a newer release on request.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n';
import { DialogFrame } from '../widgets/DialogFrame';
import { useUiStore } from '../state/uiStore';
import { checkUpdateWithFallback, getAppVersion } from './updateService';
import '../widgets/dialog.css';
import './update.css';

/** Mounted by the root view while `aboutOpen` is set. */
export function AboutDialog() {
  const [version, setVersion] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [message, setMessage] = useState('');
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    void getAppVersion().then((v) => live.current && setVersion(v));
    return () => {
      live.current = false;
    };
  }, []);

  const close = () => useUiStore.getState().setAboutOpen(false);
  const check = async () => {
    setChecking(true);
    setMessage('');
    const info = await checkUpdateWithFallback();
    if (!live.current) return;
    setChecking(false);
    if (info.has_update) {
      useUiStore.getState().setUpdateInfo(info);
      close();
    } else {
      setMessage(translate(info.latest_version ? '已是最新版本' : '暂时无法连接更新服务，请稍后再试'));
    }
  };

  return (
    <DialogFrame title={translate('关于')} className="about-dialog" onClose={close}>
      <div className="about-brand">
        <img src="/icon-256.png" alt={translate('应用图标')} width={64} height={64} />
        <div>
          <div className="about-name">{translate('Zuvra Markdown 全能编辑器')}</div>
          <div className="about-version">{translate('版本 {v}', { v: version ?? '…' })}</div>
        </div>
      </div>
      <p>{translate('本地优先 + 云同步的跨平台 Markdown 工具：Windows / macOS / Android / iOS')}</p>
      <p className="about-keys">{translate('命令面板 Ctrl+Shift+P · 快速打开文件 Ctrl+P · 设置 Ctrl+,')}</p>
      <div className="about-update">
        <button type="button" className="btn small" disabled={checking} onClick={() => void check()}>
          {translate(checking ? '检查中…' : '检查更新')}
        </button>
        <span className="update-check-msg">{message}</span>
      </div>
    </DialogFrame>
  );
}
