// The frame every dialog box of the interface shares: the overlay, the box with its title and close
// button, the body and, under it, an optional row of actions. A press on the overlay itself closes it.
import type { MouseEvent, ReactNode } from 'react';
import { translate } from '../i18n';

interface DialogFrameProps {
  /** The translated title, also the box's accessible name. */
  title: string;
  /** Classes of the box besides `dialog`. */
  className: string;
  /** Classes of the overlay besides `overlay`. */
  overlayClassName?: string;
  onClose: () => void;
  /** Shown below the body (class `dialog-actions` and any given with it belong to the caller). */
  actions?: ReactNode;
  children: ReactNode;
}

export function DialogFrame({ title, className, overlayClassName, onClose, actions, children }: DialogFrameProps) {
  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };
  return (
    <div className={overlayClassName ? `overlay ${overlayClassName}` : 'overlay'} onMouseDown={onBackdrop}>
      <div className={`dialog ${className}`} role="dialog" aria-label={title}>
        <div className="dialog-header">
          <span className="dialog-title">{title}</span>
          <span className="dialog-spacer" />
          <button type="button" className="icon-btn" aria-label={translate('关闭')} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="dialog-body">{children}</div>
        {actions}
      </div>
    </div>
  );
}
