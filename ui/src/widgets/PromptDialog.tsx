import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../i18n';
import { DialogFrame } from './DialogFrame';
import './dialog.css';

export interface PromptDialogProps {
  title: string;
  /** Text above the input. */
  label?: string;
  defaultValue?: string;
  /** Text of the confirming button; "确定" when omitted. */
  okLabel?: string;
  /** Receives the trimmed text (possibly empty), or null when the user cancels. */
  onSelect: (value: string | null) => void;
  /** Called after `onSelect`, in every case. */
  onClose: () => void;
}

/** The end of the part a rename usually changes: the name before its extension, else all of it. */
function nameEnd(value: string): number {
  const dot = value.lastIndexOf('.');
  return dot > 0 ? dot : value.length;
}

/** The shared one-line text prompt. */
export function PromptDialog({ title, label, defaultValue = '', okLabel, onSelect, onClose }: PromptDialogProps) {
  const [value, setValue] = useState(defaultValue);
  const [shownDefault, setShownDefault] = useState(defaultValue);
  const input = useRef<HTMLInputElement>(null);

  // A new default (the owner reused the prompt for another item) replaces what was typed.
  if (shownDefault !== defaultValue) {
    setShownDefault(defaultValue);
    setValue(defaultValue);
  }

  useEffect(() => {
    const field = input.current;
    if (!field) return;
    field.focus();
    field.setSelectionRange(0, nameEnd(defaultValue));
  }, [defaultValue]);

  const finish = (answer: string | null) => {
    onSelect(answer);
    onClose();
  };
  const confirm = () => finish(value.trim());
  const cancel = () => finish(null);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      confirm();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancel();
    }
  };

  return (
    <DialogFrame
      title={title}
      className="text-input"
      onClose={cancel}
      actions={
        <div className="dialog-actions">
          <button type="button" className="btn ghost" onClick={cancel}>
            {translate('取消')}
          </button>
          <button type="button" className="btn primary" onClick={confirm}>
            {okLabel ?? translate('确定')}
          </button>
        </div>
      }
    >
      {label && <div className="field-label">{label}</div>}
      <input
        ref={input}
        className="text-input-field"
        value={value}
        onChange={(event) => setValue(event.target.value)}
        onKeyDown={onKeyDown}
      />
    </DialogFrame>
  );
}
