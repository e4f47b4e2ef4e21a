// The account control of the title bar: a sign-in button while signed out, an avatar with a menu
// (who is signed in, the storage use, the account centre, signing out) while signed in.
import { useCallback, useRef, useState } from 'react';
import type { CachedProfile, CloudQuota } from '../bridge';
import { opener } from '../bridge';
import { commandRegistry } from '../state/commandRegistry';
import { useOutsidePress } from '../widgets/useOutsidePress';
import { translate } from '../i18n';
import { useUiStore } from '../state/uiStore';
import { useCloudStore } from './cloudStore';
import { fmtBytes } from './fmtBytes';
import { cloudOpenAccountCenter, cloudQuota } from './invokeCloud';
import './AccountMenu.css';

/** The name shown for a profile: its name, else the e-mail's local part, else a generic label. */
export function displayName(profile: CachedProfile): string {
  if (profile.name) return profile.name;
  if (profile.email) return profile.email.split('@')[0] ?? '';
  return translate('已登录用户');
}

/** The first character (not UTF-16 unit) of the name, upper-cased. */
const avatarLetter = (name: string) => (Array.from(name)[0] ?? '').toUpperCase();

function QuotaBlock({ quota }: { quota: CloudQuota }) {
  const full = quota.free_bytes <= 0;
  const percent = Math.min(100, Math.round((quota.used_bytes / quota.limit_bytes) * 100));
  const values = { arg: fmtBytes(quota.used_bytes), arg2: fmtBytes(quota.limit_bytes) };
  return (
    <div className={`account-quota${full ? ' full' : ''}`} title={full ? undefined : translate('已用 {arg} / 总量 {arg2}', values)}>
      {full ? (
        <div className="account-quota-full">{translate('云空间已满')}</div>
      ) : (
        <div className="account-quota-text">{translate('云空间：{arg} / {arg2}', values)}</div>
      )}
      <div className="account-quota-bar">
        <div className="account-quota-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

export function AccountMenu() {
  const profile = useCloudStore((s) => s.profile);
  const [open, setOpen] = useState(false);
  const [quota, setQuota] = useState<CloudQuota | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(box, open, close);

  if (!profile) {
    return (
      <div className="account-menu" ref={box}>
        <button type="button" className="account-btn ghost" onClick={() => void commandRegistry.execute('account.signIn')}>
          {translate('登录')}
        </button>
      </div>
    );
  }

  const name = displayName(profile);
  const letter = avatarLetter(name);

  const toggle = () => {
    if (open) {
      setOpen(false);
      return;
    }
    setOpen(true);
    cloudQuota().then(
      (answer) => setQuota(answer),
      () => setQuota(null),
    );
  };

  const openAccountCenter = async () => {
    setOpen(false);
    try {
      const address = await cloudOpenAccountCenter();
      if (address) await opener.openUrl(address);
      else useUiStore.getState().setLoginOpen(true);
    } catch (error) {
      console.warn('[cloud] 打开账号中心失败', error);
    }
  };

  const signOut = () => {
    setOpen(false);
    void commandRegistry.execute('account.signOut');
  };

  return (
    <div className="account-menu" ref={box}>
      <button
        type="button"
        className="account-btn"
        title={profile.email || name}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
      >
        <span className="account-avatar">{letter}</span>
      </button>
      {open && (
        <div className="account-dropdown" role="menu">
          <div className="account-head">
            <span className="account-avatar lg">{letter}</span>
            <div className="account-who">
              <div className="account-name">{name}</div>
              <div className="account-sub">{profile.email || translate('未绑定邮箱')}</div>
            </div>
          </div>
          {quota && quota.limit_bytes > 0 && <QuotaBlock quota={quota} />}
          <button type="button" role="menuitem" className="account-entry" onClick={() => void openAccountCenter()}>
            {translate('账号中心 · 绑定邮箱')}
          </button>
          <button type="button" role="menuitem" className="account-entry" onClick={signOut}>
            {translate('退出登录')}
          </button>
        </div>
      )}
    </div>
  );
}
