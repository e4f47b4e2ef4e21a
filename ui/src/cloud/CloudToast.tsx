import { useEffect, useState } from 'react';
import { useCloudStore } from './cloudStore';
import './CloudToast.css';

const SHOWN_MS = 3000;

interface Shown {
  text: string;
  kind: 'ok' | 'err';
}

/** Failure texts arrive as converted Error objects; the user sees only the message. */
const withoutErrorPrefix = (message: string) => message.replace(/^Error:\s*/, '');

/**
 * The transient notice of the cloud store's current error (preferred) or notice. A new message, or the
 * same one set again, replaces the shown one and restarts its time; clearing the store does not cut
 * the time short.
 */
export function CloudToast() {
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const unsubscribe = useCloudStore.subscribe(({ error, notice, told }, previous) => {
      if (error === previous.error && notice === previous.notice && told === previous.told) return;
      const message = error || notice;
      if (!message) return;
      setShown({ text: withoutErrorPrefix(String(message)), kind: error ? 'err' : 'ok' });
      clearTimeout(timer);
      timer = setTimeout(() => setShown(null), SHOWN_MS);
    });
    return () => {
      unsubscribe();
      clearTimeout(timer);
    };
  }, []);

  if (!shown) return null;
  return (
    <div className={`cloud-toast ${shown.kind}`} role="status">
      {shown.kind === 'ok' ? '✓ ' : '⚠ '}
      {shown.text}
    </div>
  );
}
