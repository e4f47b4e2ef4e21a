// The format toolbar above the editor. Its buttons run commands and show, from the editor, whether
// the format they apply surrounds the cursor; pressing them never takes the editor's focus.
import { useCallback, useRef, useState, type MouseEvent } from 'react';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { Icon, type IconName } from '../widgets/Icon';
import { useUiStore } from '../state/uiStore';
import { effectiveAccel } from './keybindings';
import { commandTitle } from './MenuBar';
import { commandRegistry } from '../state/commandRegistry';
import { editing, getActiveEditor, useHasOpenDocument } from './workbench';
import { useOutsidePress } from '../widgets/useOutsidePress';
import './MenuBar.css';
import './Toolbar.css';

/** A button's tooltip: the command's title, with its accelerator when it has one. */
export function toolbarButtonTooltip(id: string, label: string): string {
  const command = commandRegistry.get(id);
  if (!command) return label;
  const title = commandTitle(command);
  const accel = effectiveAccel(command);
  return accel ? translate('{title}（{accel}）', { title, accel }) : title;
}

interface ButtonSpec {
  id: string;
  label: string;
  icon: IconName;
  /** The markers whose presence around the cursor presses the button. */
  marker?: [string, string?];
}

const GROUPS: ButtonSpec[][] = [
  [
    { id: 'format.bold', label: '粗体', icon: 'bold', marker: ['**'] },
    { id: 'format.italic', label: '斜体', icon: 'italic', marker: ['*'] },
    { id: 'format.underline', label: '下划线', icon: 'underline', marker: ['<u>', '</u>'] },
    { id: 'format.strikethrough', label: '删除线', icon: 'strikethrough', marker: ['~~'] },
    { id: 'format.highlight', label: '高亮', icon: 'highlight', marker: ['=='] },
    { id: 'format.inlineCode', label: '行内代码', icon: 'code', marker: ['`'] },
  ],
  [
    { id: 'format.hyperlink', label: '超链接', icon: 'link' },
    { id: 'format.image', label: '图片', icon: 'image' },
    { id: 'format.inlineMath', label: '行内数学', icon: 'math', marker: ['$'] },
  ],
  [
    { id: 'paragraph.table', label: '插入表格', icon: 'table' },
    { id: 'paragraph.taskList', label: '任务列表', icon: 'taskList' },
    { id: 'paragraph.quoteBlock', label: '引用块', icon: 'quote' },
  ],
  [
    { id: 'edit.undo', label: '撤销', icon: 'undo' },
    { id: 'edit.redo', label: '重做', icon: 'redo' },
    { id: 'file.save', label: '保存', icon: 'save' },
  ],
];

const keepFocus = (event: MouseEvent) => event.preventDefault();

function ToolbarButton({ id, label, icon, active }: { id: string; label: string; icon: IconName; active: boolean }) {
  return (
    <button
      type="button"
      className={`toolbar-button${active ? ' active' : ''}`}
      title={toolbarButtonTooltip(id, label)}
      aria-label={translate(label)}
      aria-pressed={active}
      disabled={!commandRegistry.get(id)}
      onMouseDown={keepFocus}
      onClick={() => void commandRegistry.execute(id)}
    >
      <Icon name={icon} />
    </button>
  );
}

const LEVELS = [0, 1, 2, 3, 4, 5, 6];
const levelLabel = (level: number) => (level === 0 ? translate('正文') : translate('标题 {level}', { level }));

function HeadingMenu({ level }: { level: number }) {
  // The toolbar scrolls sideways and so clips what hangs below it: the open menu is placed in the
  // window's coordinates, under its button.
  const [open, setOpen] = useState<{ left: number; top: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const closeMenu = useCallback(() => setOpen(null), []);
  useOutsidePress(box, open !== null, closeMenu);

  const toggle = (button: HTMLElement) => {
    const rect = button.getBoundingClientRect();
    setOpen(open ? null : { left: rect.left, top: rect.bottom + 6 });
  };

  const choose = (n: number) => {
    setOpen(null);
    void commandRegistry.execute(n === 0 ? 'paragraph.paragraph' : `paragraph.heading${n}`);
  };

  return (
    <div className="toolbar-heading" ref={box}>
      <button
        type="button"
        className="toolbar-heading-button"
        title={translate('标题级别')}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        onMouseDown={keepFocus}
        onClick={(event) => toggle(event.currentTarget)}
      >
        <span>{level >= 1 && level <= 6 ? `H${level}` : translate('正文')}</span>
        <Icon name="chevronDown" />
      </button>
      {open && (
        <div className="toolbar-heading-menu" role="menu" style={open}>
          {LEVELS.map((n) => (
            <button
              key={n}
              type="button"
              role="menuitemradio"
              aria-checked={n === level}
              className={`menu-entry toolbar-heading-entry${n === level ? ' active' : ''}`}
              onMouseDown={keepFocus}
              onClick={() => choose(n)}
            >
              <span className="menu-check">{n === level ? '✓' : ''}</span>
              <span className={n > 0 ? `lv${n}` : undefined}>{levelLabel(n)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function Toolbar() {
  // Drawn again on every cursor move, so the pressed states follow the cursor.
  useUiStore((s) => s.cursor);
  const outlineVisible = useSettingsStore((s) => s.outlineVisible);
  const hasDocument = useHasOpenDocument();
  if (!hasDocument) return null;

  const view = getActiveEditor();
  const markerActive = (marker: ButtonSpec['marker']) =>
    Boolean(view && marker && editing.isInlineMarkerActive(view, marker[0], marker[1] ?? marker[0]));
  const level = view ? editing.currentHeadingLevel(view) : 0;

  return (
    <div className="toolbar" role="toolbar" aria-label={translate('格式工具栏')}>
      <span className="toolbar-filler" />
      <HeadingMenu level={level} />
      {GROUPS.map((group, index) => (
        <span className="toolbar-group" key={index}>
          <span className="toolbar-separator" />
          {group.map((button) => (
            <ToolbarButton key={button.id} {...button} active={markerActive(button.marker)} />
          ))}
        </span>
      ))}
      <span className="toolbar-filler" />
      <ToolbarButton id="view.toggleOutline" label="切换大纲" icon="outline" active={outlineVisible} />
    </div>
  );
}
