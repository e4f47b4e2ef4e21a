import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import { fire, key, mouseDown, render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { CommandPalette, matchingTreeFiles, paletteMatches } from './CommandPalette';
import { registerCommands } from './commandTable';
import { loadOverrides, setOverride } from './keybindings';
import { MenuBar } from './MenuBar';
import { toolbarButtonTooltip } from './Toolbar';

beforeAll(() => registerCommands());
beforeEach(() => {
  loadOverrides(null);
  setLocale(SOURCE_LOCALE);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useUiStore.setState({ paletteOpen: false, paletteMode: 'command' });
});

const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((el) => el.textContent);

describe('MenuBar', () => {
  it('leaves disabled commands out of the file menu and shows accelerators and check marks', () => {
    const { container } = render(<MenuBar />);
    const buttons = container.querySelectorAll<HTMLButtonElement>('.menu-button');
    expect(texts(container, '.menu-button')).toEqual(['文件', '编辑', '段落', '格式', '视图', '帮助']);
    act(() => buttons[0]!.click());
    const titles = texts(container, '.menu-title');
    expect(titles).toContain('保存');
    expect(titles).not.toContain('导出为 HTML…');
    expect(titles).not.toContain('关闭标签页');
    expect(titles).not.toContain('重命名');
    expect(titles).not.toContain('退出程序');
    const save = [...container.querySelectorAll('.menu-entry')].find((e) => e.textContent?.includes('保存'));
    expect(save?.querySelector('.menu-accel')?.textContent).toBe('Ctrl+S');

    // Hovering another menu while one is open switches to it; the view menu checks what is on.
    fire(buttons[4]!, new MouseEvent('mouseover', { bubbles: true }));
    const sidebar = [...container.querySelectorAll('.menu-entry')].find((e) => e.textContent?.includes('切换侧边栏'));
    expect(sidebar?.querySelector('.menu-check')?.textContent).toBe('✓');
    expect(sidebar?.getAttribute('aria-checked')).toBe('true');
    const cycle = [...container.querySelectorAll('.menu-entry')].find((e) => e.textContent?.includes('切换视图模式'));
    expect(cycle?.getAttribute('aria-checked')).toBeNull();

    // A press outside closes it, after which hovering opens nothing.
    fire(document.body, mouseDown());
    fire(buttons[1]!, new MouseEvent('mouseover', { bubbles: true }));
    expect(container.querySelector('.menu-popup')).toBeNull();
  });

  it('shows a rebound accelerator, in the menu and in the toolbar tooltip', () => {
    setOverride('file.save', 'Ctrl+Alt+S');
    const { container } = render(<MenuBar />);
    act(() => container.querySelector<HTMLButtonElement>('.menu-button')!.click());
    const save = [...container.querySelectorAll('.menu-entry')].find((e) => e.textContent?.includes('保存'));
    expect(save?.querySelector('.menu-accel')?.textContent).toBe('Ctrl+Alt+S');
    expect(toolbarButtonTooltip('file.save', '保存')).toBe('保存（Ctrl+Alt+S）');
    setOverride('file.save', null);
    expect(toolbarButtonTooltip('file.save', '保存')).toBe('保存');
    expect(toolbarButtonTooltip('no.such', '标签')).toBe('标签');
  });
});

describe('CommandPalette', () => {
  const open = (mode: 'command' | 'file' = 'command') => act(() => useUiStore.getState().openPalette(mode));
  const input = () => document.querySelector<HTMLInputElement>('.palette-input')!;
  const type = (value: string) =>
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input(), value);
      input().dispatchEvent(new Event('input', { bubbles: true }));
    });

  it('lists the enabled commands in registration order, filters by title and wraps the highlight', () => {
    render(<CommandPalette />);
    expect(document.querySelector('.palette')).toBeNull();
    open();
    expect(document.activeElement).toBe(input());
    const rows = texts(document, '.palette-title');
    expect(rows[0]).toBe('新建文件');
    expect(rows).not.toContain('关闭标签页');
    expect(rows).toContain('登录 / 注册');
    expect(rows).not.toContain('退出登录');
    const reveal = [...document.querySelectorAll('.palette-row')].find((r) => r.textContent?.includes('在文件管理器中显示'));
    expect(reveal?.querySelector('.meta')?.textContent).toBe('file.reveal');

    type('切换');
    expect(texts(document, '.palette-title').every((t) => t?.includes('切换'))).toBe(true);
    fire(input(), key('ArrowUp'));
    expect(document.querySelectorAll('.palette-row.active')[0]).toBe(document.querySelectorAll('.palette-row').item(document.querySelectorAll('.palette-row').length - 1));

    type('no such command');
    expect(texts(document, '.palette-empty')).toEqual(['没有匹配项']);
    fire(input(), key('Enter'));
    expect(useUiStore.getState().paletteOpen).toBe(true);
    fire(input(), key('Escape'));
    expect(document.querySelector('.palette')).toBeNull();
    open();
    expect(input().value).toBe('');
  });

  it('runs the highlighted command on Enter after closing', () => {
    render(<CommandPalette />);
    open();
    type('切换侧边栏');
    fire(input(), key('Enter'));
    expect(useUiStore.getState().paletteOpen).toBe(false);
    expect(useSettingsStore.getState().sidebarVisible).toBe(false);
  });

  it('matches case-insensitively without trimming, and walks only loaded folders for files', () => {
    expect(paletteMatches('Close Tab', 'tab')).toBe(true);
    expect(paletteMatches('Close Tab', ' tab ')).toBe(false);
    const tree = [
      { name: 'docs', path: '/w/docs', isDir: true, children: [{ name: 'a.md', path: '/w/docs/a.md', isDir: false }] },
      { name: 'later', path: '/w/later', isDir: true },
      { name: 'b.MD', path: '/w/b.MD', isDir: false },
    ];
    expect(matchingTreeFiles(tree, '').map((f) => f.path)).toEqual(['/w/docs/a.md', '/w/b.MD']);
    expect(matchingTreeFiles(tree, 'b.md').map((f) => f.path)).toEqual(['/w/b.MD']);
    expect(matchingTreeFiles(tree, 'docs')).toEqual([]);
  });
});
