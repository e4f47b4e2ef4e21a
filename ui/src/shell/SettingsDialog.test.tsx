import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { commandRegistry, keyRecorder, loadOverrides } from '../commands';
import { registerCommands } from '../commands/commandTable';
import { detectSystemLocale, findLocale, setLocale, SOURCE_LOCALE } from '../i18n';
import { fire, mouseDown, render } from './testing';
import { useUiStore } from '../state/uiStore';
import { SettingsDialog } from './SettingsDialog';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings/settingsStore';

beforeAll(() => registerCommands());
beforeEach(() => {
  loadOverrides(null);
  setLocale(SOURCE_LOCALE);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useUiStore.setState({ settingsOpen: true });
});

const settings = () => useSettingsStore.getState();
const click = (element: Element) => fire(element, new MouseEvent('click', { bubbles: true }));

function open() {
  const view = render(<SettingsDialog />);
  const root = view.container;
  /** The row whose label starts with `label`. */
  const row = (label: string) =>
    [...root.querySelectorAll('.field')].find((f) => f.querySelector('.field-label > div')?.textContent?.startsWith(label))!;
  const button = (label: string, text: string) =>
    [...row(label).querySelectorAll('button')].find((b) => b.textContent === text)!;
  const rowsShown = () => [...root.querySelectorAll('.kb-row')].map((r) => (r as HTMLElement).dataset.command);
  const kbRow = (id: string) => root.querySelector<HTMLElement>(`.kb-row[data-command="${id}"]`)!;
  const search = (text: string) => {
    const field = root.querySelector<HTMLInputElement>('.kb-search')!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    fire(field, new Event('input', { bubbles: true }));
  };
  const recordIn = (id: string) => {
    click([...kbRow(id).querySelectorAll('button')].find((b) => b.textContent === '修改')!);
    return kbRow(id).querySelector<HTMLInputElement>('.kb-record')!;
  };
  const pressIn = (target: Element, init: KeyboardEventInit) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    fire(target, event);
    return event;
  };
  return { ...view, root, row, button, rowsShown, kbRow, search, recordIn, pressIn };
}

describe('the settings controls', () => {
  it('every control writes its setting at once', () => {
    const { root, row, button } = open();
    const switches = [
      ['自动换行', 'wordWrap'],
      ['显示行号', 'lineNumbers'],
      ['粘贴富文本自动转 Markdown', 'pasteAsMarkdown'],
      ['自动补全', 'autoComplete'],
      ['自动保存', 'autoSave'],
      ['滚动同步', 'previewScrollSync'],
      ['侧边栏', 'sidebarVisible'],
      ['标签栏', 'tabBarVisible'],
      ['格式工具栏', 'toolbarVisible'],
      ['大纲', 'outlineVisible'],
      ['面包屑', 'breadcrumbVisible'],
      ['状态栏', 'statusBarVisible'],
    ] as const;
    for (const [label, key] of switches) {
      const control = row(label).querySelector('.switch')!;
      expect(control.classList.contains('on')).toBe(true);
      click(control);
      expect(settings()[key]).toBe(false);
      expect(row(label).querySelector('.switch')!.classList.contains('on')).toBe(false);
    }

    const choices = [
      ['主题', '深色', 'themeMode', 'dark'],
      ['保存延迟', '5000ms', 'autoSaveDelay', 5000],
      ['视图模式', '仅编辑', 'viewMode', 'edit'],
      ['插入策略', '询问', 'imageStrategy', 'ask'],
      ['插入策略', '原路径', 'imageStrategy', 'original'],
    ] as const;
    for (const [label, text, key, value] of choices) {
      click(button(label, text));
      expect(settings()[key]).toBe(value);
      expect(button(label, text).classList.contains('active')).toBe(true);
    }

    const select = root.querySelector('select')!;
    fire(Object.assign(select, { value: 'ja-JP' }), new Event('change', { bubbles: true }));
    expect(settings().locale).toBe('ja-JP');

    // Written through to local storage by the store.
    expect(JSON.parse(localStorage.getItem('zuvra-markdown-settings')!).state).toMatchObject({
      wordWrap: false,
      statusBarVisible: false,
      themeMode: 'dark',
      autoSaveDelay: 5000,
      imageStrategy: 'original',
      locale: 'ja-JP',
    });
  });

  it.each([
    { start: 32, press: '＋', stored: 32, shown: '字号 32px' },
    { start: 12, press: '－', stored: 12, shown: '字号 12px' },
    { start: 40, press: '－', stored: 32, shown: '字号 32px' },
    { start: 16, press: '＋', stored: 17, shown: '字号 17px' },
  ])('font size $start and $press stores $stored', ({ start, press, stored, shown }) => {
    useSettingsStore.setState({ fontSize: start });
    const { row, button } = open();
    click(button('字号', press));
    expect(settings().fontSize).toBe(stored);
    expect(row('字号').querySelector('.field-label > div')!.textContent).toBe(shown);
  });

  it('line height steps by 0.1, shown with one decimal, and stops at 2.4', () => {
    const { row, button } = open();
    const label = () => row('行高').querySelector('.field-label > div')!.textContent;
    click(button('行高', '＋'));
    expect(label()).toBe('行高 1.7');
    for (let i = 0; i < 10; i++) click(button('行高', '＋'));
    expect(settings().lineHeight).toBe(2.4);
    expect(label()).toBe('行高 2.4');
  });

  it('the language list follows the system first and shows an unknown stored value as that choice', () => {
    useSettingsStore.setState({ locale: 'xx-XX' as never });
    const { root } = open();
    const select = root.querySelector('select')!;
    const system = findLocale(detectSystemLocale())!.native;
    expect(select.options[0]!.textContent).toBe(`跟随系统（${system}）`);
    expect([...select.options].slice(1).map((o) => o.textContent)).toEqual([
      '简体中文',
      '繁體中文',
      'English',
      '日本語',
      '한국어',
      'Deutsch',
      'Français',
      'Español',
      'Italiano',
      'Português (Brasil)',
      'Русский',
    ]);
    expect(select.value).toBe('auto');
    expect(settings().locale).toBe('xx-XX');
  });

  it('closes on ✕ and on a press on the backdrop, not on a press inside', () => {
    const { root } = open();
    fire(root.querySelector('.dialog-body')!, mouseDown());
    expect(useUiStore.getState().settingsOpen).toBe(true);
    fire(root.querySelector('.overlay')!, mouseDown());
    expect(useUiStore.getState().settingsOpen).toBe(false);

    useUiStore.setState({ settingsOpen: true });
    click(root.querySelector('.dialog-header .icon-btn')!);
    expect(useUiStore.getState().settingsOpen).toBe(false);
  });
});

describe('the key-binding panel', () => {
  it('lists every command in registration order, with categories and accelerators', () => {
    const { rowsShown, kbRow } = open();
    expect(rowsShown()).toEqual(commandRegistry.all().map((c) => c.id));
    expect(kbRow('file.save').querySelector('.kb-category')!.textContent).toBe('文件');
    expect(kbRow('file.save').querySelector('.kb-title')!.getAttribute('title')).toBe('file.save');
    expect(kbRow('file.save').querySelector('.kb-accel')!.textContent).toBe('Ctrl+S');
    const account = commandRegistry.all().find((c) => c.category === 'account')!;
    expect(kbRow(account.id).querySelector('.kb-category')!.textContent).toBe('account');
  });

  it.each([
    { query: '  Ctrl+Shift ', check: (c: { accel: string }) => c.accel.includes('Ctrl+Shift') },
    { query: 'view.', check: (c: { id: string }) => c.id.includes('view.') },
  ])('filters by "$query"', ({ query, check }) => {
    const { root, search } = open();
    search(query);
    const rows = [...root.querySelectorAll<HTMLElement>('.kb-row')].map((r) => ({
      id: r.dataset.command!,
      accel: r.querySelector('.kb-accel')!.textContent!,
    }));
    expect(rows.length).toBeGreaterThan(1);
    expect(rows.every(check)).toBe(true);
  });

  it('finds translated titles with their placeholders filled in, and says when nothing matches', () => {
    const { root, search, rowsShown } = open();
    search('3');
    expect(rowsShown()).toContain('tabs.switchToThird');
    search('no command is called this');
    expect(root.querySelector('.kb-empty')!.textContent).toBe('没有匹配的命令');
  });

  it('refuses a key another command owns, naming it, and changes nothing', () => {
    const { root, recordIn, pressIn, kbRow } = open();
    const before = kbRow('view.toggleOutline').querySelector('.kb-accel')!.textContent;
    const recorder = recordIn('view.toggleOutline');
    expect(recorder.placeholder).toBe('按下新的快捷键…（Esc 取消，Backspace 清除）');
    expect(document.activeElement).toBe(recorder);

    const event = pressIn(recorder, { key: 's', code: 'KeyS', ctrlKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(root.querySelector('.kb-conflict')!.textContent).toBe('「Ctrl+S」已被「保存」占用，未生效');
    expect(settings().keybindings).toEqual({});
    expect(kbRow('view.toggleOutline').querySelector('.kb-record')).toBeNull();
    expect(kbRow('view.toggleOutline').querySelector('.kb-accel')!.textContent).toBe(before);
  });

  it('records a chord, waits through a bare modifier, unbinds with Backspace and resets', () => {
    const { recordIn, pressIn, kbRow } = open();
    const row = () => kbRow('view.toggleOutline');
    const recorder = recordIn('view.toggleOutline');
    expect(keyRecorder.recording).toBe(true);
    pressIn(recorder, { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
    expect(row().querySelector('.kb-record')).not.toBeNull();
    pressIn(recorder, { key: 'L', code: 'KeyL', ctrlKey: true, shiftKey: true });
    expect(keyRecorder.recording).toBe(false);
    expect(settings().keybindings).toEqual({ 'view.toggleOutline': 'Ctrl+Shift+L' });
    expect(row().querySelector('.kb-accel')!.textContent).toBe('Ctrl+Shift+L');
    expect(row().classList.contains('custom')).toBe(true);

    pressIn(recordIn('view.toggleOutline'), { key: 'Backspace', code: 'Backspace' });
    expect(settings().keybindings).toEqual({ 'view.toggleOutline': null });
    expect(row().querySelector('.kb-accel')!.textContent).toBe('未绑定');
    expect(row().querySelector('.kb-accel')!.classList.contains('empty')).toBe(true);

    const version = settings().keybindingVersion;
    click([...row().querySelectorAll('button')].find((b) => b.textContent === '重置')!);
    expect(settings().keybindings).toEqual({});
    expect(settings().keybindingVersion).toBe(version + 1);
    expect(row().classList.contains('custom')).toBe(false);
    expect([...row().querySelectorAll('button')].map((b) => b.textContent)).toEqual(['修改']);
  });

  it('Escape and leaving the recorder stop recording without a change', () => {
    const { recordIn, pressIn, kbRow } = open();
    pressIn(recordIn('file.save'), { key: 'Escape', code: 'Escape' });
    expect(kbRow('file.save').querySelector('.kb-accel')!.textContent).toBe('Ctrl+S');

    const recorder = recordIn('file.save');
    act(() => recorder.blur());
    expect(kbRow('file.save').querySelector('.kb-record')).toBeNull();
    expect(keyRecorder.recording).toBe(false);
    expect(settings().keybindings).toEqual({});
  });

  it('"全部恢复默认" removes every override', () => {
    const { root, recordIn, pressIn } = open();
    pressIn(recordIn('file.save'), { key: 'Backspace', code: 'Backspace' });
    pressIn(recordIn('view.toggleOutline'), { key: 'F7', code: 'F7' });
    expect(root.querySelectorAll('.kb-row.custom')).toHaveLength(2);
    click([...root.querySelectorAll('.kb-toolbar button')].find((b) => b.textContent === '全部恢复默认')!);
    expect(settings().keybindings).toEqual({});
    expect(root.querySelectorAll('.kb-row.custom')).toHaveLength(0);
  });
});
