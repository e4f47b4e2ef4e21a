// Asks for the size of a table to insert; shown while the interface store holds a table-size request.
import { useState } from 'react';
import { translate } from '../i18n';
import { useUiStore } from '../state/uiStore';
import '../widgets/dialog.css';
import './TableSizeDialog.css';

const clamp = (value: number, max: number) => Math.min(max, Math.max(1, value));
const fieldNumber = (text: string) => {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : 0;
};

export function TableSizeDialog() {
  const request = useUiStore((s) => s.tableSizeRequest);
  if (!request) return null;
  return <TableSizeForm key={`${request.rows}x${request.cols}`} rows={request.rows} cols={request.cols} />;
}

function TableSizeForm({ rows: initialRows, cols: initialCols }: { rows: number; cols: number }) {
  const resolve = useUiStore((s) => s.resolveTableSize);
  const [rowsText, setRowsText] = useState(String(initialRows));
  const [colsText, setColsText] = useState(String(initialCols));
  const rows = fieldNumber(rowsText);
  const cols = fieldNumber(colsText);

  const insert = () => resolve({ rows: clamp(rows, 50), cols: clamp(cols, 20) });
  const cancel = () => resolve(null);
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      insert();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancel();
    }
  };

  return (
    <div className="modal-backdrop" onMouseDown={cancel}>
      <div className="dialog table-size-dialog" onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-title">{translate('插入表格')}</div>
        <div className="dialog-body">
          <label className="field-row">
            <span>{translate('行数')}</span>
            <input
              type="number"
              min={1}
              max={50}
              autoFocus
              value={rowsText}
              onChange={(event) => setRowsText(event.target.value)}
              onKeyDown={onKeyDown}
            />
          </label>
          <label className="field-row">
            <span>{translate('列数')}</span>
            <input
              type="number"
              min={1}
              max={20}
              value={colsText}
              onChange={(event) => setColsText(event.target.value)}
              onKeyDown={onKeyDown}
            />
          </label>
          <div className="table-preview">
            {Array.from({ length: Math.min(Math.max(rows, 0), 6) }, (_, r) => (
              <div key={r} className="table-preview-row">
                {Array.from({ length: Math.min(Math.max(cols, 0), 8) }, (_, c) => (
                  <span key={c} className="table-preview-cell" />
                ))}
              </div>
            ))}
          </div>
        </div>
        <div className="dialog-actions">
          <button type="button" className="btn" onClick={cancel}>
            {translate('取消')}
          </button>
          <button type="button" className="primary-btn" onClick={insert}>
            {translate('插入')}
          </button>
        </div>
      </div>
    </div>
  );
}
