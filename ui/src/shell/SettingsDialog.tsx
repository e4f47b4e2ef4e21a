// The settings dialog: every control writes its setting at once (the store persists it), so there is
// nothing to confirm or cancel. It keeps no state of its own and redraws on every change of the
// settings; the key-binding panel at its end keeps its search and recording until the dialog closes.
import type { ReactNode } from 'react';
import { detectSystemLocale, findLocale, LOCALES, translate } from '../i18n';
import { DialogFrame } from '../widgets/DialogFrame';
import { useUiStore } from '../state/uiStore';
import { KeybindingsPanel } from '../commands/KeybindingsPanel';
import { useSettingsStore, type BooleanSettingKey } from '../settings/settingsStore';
import '../widgets/dialog.css';
import './SettingsDialog.css';

const AUTO_SAVE_DELAYS = [500, 1000, 2000, 5000] as const;

/** The six switches of the interface-elements section, with their labels. */
const PANEL_SWITCHES: readonly (readonly [BooleanSettingKey, string])[] = [
  ['sidebarVisible', '侧边栏'],
  ['tabBarVisible', '标签栏'],
  ['toolbarVisible', '格式工具栏'],
  ['outlineVisible', '大纲'],
  ['breadcrumbVisible', '面包屑'],
  ['statusBarVisible', '状态栏'],
];

/** One choice of a segmented control: its value and its label, already translated where it needs to be. */
type Choice<T> = readonly [T, string];

function Segmented<T extends string | number>({
  value,
  choices,
  onChoose,
}: {
  value: T;
  choices: readonly Choice<T>[];
  onChoose: (value: T) => void;
}) {
  return (
    <div className="segmented">
      {choices.map(([choice, label]) => (
        <button
          key={String(choice)}
          type="button"
          className={choice === value ? 'active' : undefined}
          onClick={() => onChoose(choice)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

function Switch({ settingKey }: { settingKey: BooleanSettingKey }) {
  const on = useSettingsStore((s) => s[settingKey]);
  const toggle = useSettingsStore((s) => s.toggle);
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on === true}
      className={on === true ? 'switch on' : 'switch'}
      data-setting={settingKey}
      onClick={() => toggle(settingKey)}
    >
      <span className="switch-knob" />
    </button>
  );
}

function Field({ label, desc, children }: { label: string; desc?: string; children?: ReactNode }) {
  return (
    <div className="field">
      <div className="field-label">
        <div>{label}</div>
        {desc !== undefined && <div className="field-desc">{desc}</div>}
      </div>
      {children}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-section">
      <h3 className="section-title">{title}</h3>
      {children}
    </section>
  );
}

/** The settings dialog; mounted by the root view while `settingsOpen` is set. */
export function SettingsDialog() {
  const settings = useSettingsStore();
  const close = () => useUiStore.getState().setSettingsOpen(false);

  const systemName = findLocale(detectSystemLocale())?.native ?? detectSystemLocale();
  // A stored value outside the list shows "follow the system" until the user picks one.
  const shownLocale = LOCALES.some((l) => l.code === settings.locale) ? settings.locale : 'auto';

  return (
    <DialogFrame title={translate('设置')} className="settings-dialog" overlayClassName="settings-overlay" onClose={close}>
      <Section title={translate('语言')}>
        <Field label={translate('界面语言')} desc={translate('默认跟随系统语言；系统当前为「{lang}」', { lang: systemName })}>
          <select
            className="settings-select"
            value={shownLocale}
            onChange={(event) => settings.setLocalePref(event.target.value as typeof settings.locale)}
          >
            <option value="auto">{translate('跟随系统（{lang}）', { lang: systemName })}</option>
            {LOCALES.map((locale) => (
              <option key={locale.code} value={locale.code}>
                {locale.native}
              </option>
            ))}
          </select>
        </Field>
      </Section>

      <Section title={translate('外观')}>
        <Field label={translate('主题')} desc={translate('跟随系统 / 浅色 / 深色')}>
          <Segmented
            value={settings.themeMode}
            choices={[
              ['system', translate('跟随系统')],
              ['light', translate('浅色')],
              ['dark', translate('深色')],
            ]}
            onChoose={settings.setThemeMode}
          />
        </Field>
      </Section>

      <Section title={translate('编辑器')}>
        <Field label={translate('字号 {size}px', { size: settings.fontSize })}>
          <Segmented
            value=""
            choices={[
              ['minus', '－'],
              ['plus', '＋'],
            ]}
            onChoose={(step) => settings.setFontSize(settings.fontSize + (step === 'plus' ? 1 : -1))}
          />
        </Field>
        <Field label={translate('行高 {height}', { height: settings.lineHeight.toFixed(1) })}>
          <Segmented
            value=""
            choices={[
              ['minus', '－'],
              ['plus', '＋'],
            ]}
            onChoose={(step) => settings.setLineHeight(settings.lineHeight + (step === 'plus' ? 0.1 : -0.1))}
          />
        </Field>
        <Field label={translate('自动换行')}>
          <Switch settingKey="wordWrap" />
        </Field>
        <Field label={translate('显示行号')}>
          <Switch settingKey="lineNumbers" />
        </Field>
        <Field label={translate('粘贴富文本自动转 Markdown')} desc={translate('从网页、Word 复制内容时自动转成 Markdown 语法')}>
          <Switch settingKey="pasteAsMarkdown" />
        </Field>
        <Field label={translate('自动补全')} desc={translate('图片路径、文档链接、Emoji 简码')}>
          <Switch settingKey="autoComplete" />
        </Field>
      </Section>

      <Section title={translate('文件')}>
        <Field label={translate('自动保存')} desc={translate('默认开启，可配置保存延迟')}>
          <Switch settingKey="autoSave" />
        </Field>
        <Field label={translate('保存延迟')}>
          <Segmented
            value={settings.autoSaveDelay}
            choices={AUTO_SAVE_DELAYS.map((ms) => [ms, `${ms}ms`] as const)}
            onChoose={settings.setAutoSaveDelay}
          />
        </Field>
      </Section>

      <Section title={translate('预览')}>
        <Field label={translate('视图模式')} desc={translate('快捷键 Ctrl+/ 循环切换')}>
          <Segmented
            value={settings.viewMode}
            choices={[
              ['edit', translate('仅编辑')],
              ['split', translate('分栏')],
              ['preview', translate('仅预览')],
            ]}
            onChoose={settings.setViewMode}
          />
        </Field>
        <Field label={translate('滚动同步')} desc={translate('编辑区与预览区按源码行号联动')}>
          <Switch settingKey="previewScrollSync" />
        </Field>
      </Section>

      <Section title={translate('图片')}>
        <Field label={translate('插入策略')} desc={translate('粘贴或拖入图片时的默认落地方式')}>
          <Segmented
            value={settings.imageStrategy}
            choices={[
              ['assetDir', translate('资源目录')],
              ['base64', translate('内嵌')],
              ['original', translate('原路径')],
              ['ask', translate('询问')],
            ]}
            onChoose={settings.setImageStrategy}
          />
        </Field>
      </Section>

      <Section title={translate('界面元素')}>
        {PANEL_SWITCHES.map(([key, label]) => (
          <Field key={key} label={translate(label)}>
            <Switch settingKey={key} />
          </Field>
        ))}
      </Section>

      <Section title={translate('快捷键')}>
        <Field label={translate('自定义键位')} desc={translate('点"修改"后按下新键位；Backspace 清除绑定，Esc 取消')} />
        <KeybindingsPanel />
      </Section>
    </DialogFrame>
  );
}
