// The document properties dialog: the active document's front-matter fields as rows of key and value,
// written back into the document as a newly generated block.
import { useEffect, useMemo, useState } from 'react';
import { translate } from '../i18n';
import { useUiStore } from '../state/uiStore';
import { frontMatterToRows, parseFrontMatter, rewriteFrontMatter, type FrontMatterRow } from './frontMatter';
import '../widgets/dialog.css';
import './frontMatter.css';

export interface FrontMatterEditorProps {
  /** The active document's text; none without an active document. */
  content: string | null;
  /** Replaces the active document's text (marking it unsaved). */
  onSave: (text: string) => void;
}

export function FrontMatterEditor({ content, onSave }: FrontMatterEditorProps) {
  const open = useUiStore((s) => s.frontMatterOpen);
  const shown = open && content !== null;
  const parsed = useMemo(() => (content === null ? null : parseFrontMatter(content)), [content]);
  const [rows, setRows] = useState<FrontMatterRow[] | null>(null);

  // Filled once when the dialog opens; later changes of the document leave the rows as edited.
  useEffect(() => {
    if (!shown) setRows(null);
    else if (rows === null && parsed) setRows(frontMatterToRows(parsed.data));
  }, [shown, parsed, rows]);

  if (!shown || !parsed) return null;
  const close = () => useUiStore.getState().setFrontMatterOpen(false);
  const edit = (index: number, change: Partial<FrontMatterRow>) =>
    setRows((current) => (current ?? []).map((row, i) => (i === index ? { ...row, ...change } : row)));
  const save = () => {
    onSave(rewriteFrontMatter(content!, rows ?? []));
    close();
  };

  return (
    <div className="modal-backdrop" onMouseDown={close}>
      <div className="dialog front-matter-dialog" onMouseDown={(event) => event.stopPropagation()}>
        <div className="dialog-title">{translate('文档属性（Front Matter）')}</div>
        <div className="dialog-body">
          {rows === null ? (
            translate('载入中…')
          ) : (
            <>
              {parsed.error !== undefined && (
                <div className="fm-error">
                  {translate('当前 YAML 头无法解析：')}
                  {parsed.error}
                  <br />
                  {translate('保存后会用下方表格内容重建。')}
                </div>
              )}
              {rows.length === 0 ? (
                <div className="muted">{translate('该文档没有 Front Matter 字段，点击下方"新增字段"添加。')}</div>
              ) : (
                <div className="fm-rows">
                  {rows.map((row, i) => (
                    <div className="fm-row" key={i}>
                      <input
                        className="fm-key"
                        value={row.key}
                        placeholder={translate('字段名')}
                        onChange={(event) => edit(i, { key: event.target.value })}
                      />
                      <input
                        className="fm-value"
                        value={row.value}
                        placeholder={translate('值')}
                        onChange={(event) => edit(i, { value: event.target.value })}
                      />
                      {row.complex && <span className="fm-tag">{translate('结构')}</span>}
                      <button
                        type="button"
                        className="icon-btn"
                        title={translate('删除字段')}
                        onClick={() => setRows((current) => (current ?? []).filter((_, j) => j !== i))}
                      >
                        ✕
                      </button>
                    </div>
                  ))}
                </div>
              )}
              <button
                type="button"
                className="link-btn"
                onClick={() => setRows((current) => [...(current ?? []), { key: '', value: '', complex: false }])}
              >
                {'+ '}
                {translate('新增字段')}
              </button>
            </>
          )}
        </div>
        <div className="dialog-actions">
          <button type="button" className="btn" onClick={close}>
            {translate('取消')}
          </button>
          <button type="button" className="btn primary primary-btn" onClick={save} disabled={rows === null}>
            {translate('保存到文档')}
          </button>
        </div>
      </div>
    </div>
  );
}
