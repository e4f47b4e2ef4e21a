// The notice shown when the window comes back after closing it had only hidden it in the tray.
import { useEffect, useState } from 'react';
import { listen } from '../bridge';
import { translate } from '../i18n';
import '../cloud/CloudToast.css';
import './TrayHintToast.css';

export const TRAY_HINT_MS = 6000;

export function TrayHintToast() {
  const [shown, setShown] = useState(false);

  useEffect(() => {
    // Every hint starts its own timer; an earlier one may hide the notice before a later one ends.
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const unlisten = listen('tray:hint', () => {
      setShown(true);
      const timer = setTimeout(() => {
        timers.delete(timer);
        setShown(false);
      }, TRAY_HINT_MS);
      timers.add(timer);
    });
    return () => {
      unlisten();
      timers.forEach(clearTimeout);
    };
  }, []);

  if (!shown) return null;
  return (
    <div className="cloud-toast ok tray-hint" role="status" onMouseDown={() => setShown(false)}>
      {translate('程序刚才一直在托盘后台运行：点 ✕ 只隐藏窗口，右键托盘图标可选择「退出」')}
    </div>
  );
}
