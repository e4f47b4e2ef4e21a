import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../bridge';
import { stubCommands, type CommandAnswer } from '../bridge/fakeChannel';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { PRODUCT_SITE } from '../i18n/sourceTexts';
import { fire, mouseDown, render } from '../shell/testing';
import { release } from './fakeCommands';
import { NOTE_LINE_CHARS, NOTE_LINES_SHOWN, noteLines, NOTES_SHOWN_CHARS, UpdateDialog } from './UpdateDialog';
import { getSkippedVersion } from './updateService';

beforeEach(() => {
  setLocale(SOURCE_LOCALE);
  localStorage.clear();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function show(info: UpdateInfo, openUrl: CommandAnswer = () => null) {
  const calls = stubCommands({ 'opener|open_url': openUrl });
  const onClose = vi.fn();
  const { container } = render(<UpdateDialog info={info} onClose={onClose} />);
  const $ = (selector: string) => container.querySelector<HTMLElement>(selector);
  const buttons = () => [...container.querySelectorAll<HTMLButtonElement>('.update-actions button')];
  const button = (label: string) => buttons().find((b) => b.textContent === label)!;
  return { calls, onClose, $, buttons, button, container };
}

describe('noteLines', () => {
  it.each([
    ['- a\n\n* b\n·c', ['a', 'b', 'c']],
    ['  -   spaced  \r\n\t\n-', ['spaced', '']],
    ['plain line\n--double', ['plain line', '-double']],
    ['', []],
  ])('%j', (notes, lines) => expect(noteLines(notes)).toEqual(lines));

  const numbered = (count: number, width = 0) =>
    Array.from({ length: count }, (_, i) => `- ${i}${'x'.repeat(width)}`).join('\n');
  it.each([
    ['exactly the lines shown', numbered(NOTE_LINES_SHOWN), NOTE_LINES_SHOWN, false],
    ['one line more', numbered(NOTE_LINES_SHOWN + 1), NOTE_LINES_SHOWN + 1, true],
    ['two megabytes of short lines', numbered(300_000), NOTE_LINES_SHOWN + 1, true],
    ['two megabytes on one line', 'y'.repeat(2 * 1024 * 1024), 2, true],
    ['few lines longer than all that is read', numbered(3, NOTES_SHOWN_CHARS), 2, true],
  ])('%s are cut to a bounded list', (_case, notes, count, endsCut) => {
    const lines = noteLines(notes);
    expect(lines.length).toBe(count);
    expect(lines.every((line) => line.length <= NOTE_LINE_CHARS + 1)).toBe(true);
    expect(lines.at(-1) === '…').toBe(endsCut);
  });
});

describe('UpdateDialog', () => {
  it('shows both versions, the notes as a list and every button of an optional update with an installer', () => {
    const { $, buttons } = show(release({ notes: '- a\n\n* b\n·c' }));
    expect($('.update-ver.old')?.textContent).toBe('当前 v0.1.7');
    expect($('.update-ver.new')?.textContent).toBe('最新 v0.2.0');
    expect([...document.querySelectorAll('.update-notes li')].map((li) => li.textContent)).toEqual(['a', 'b', 'c']);
    expect($('.update-warn')).toBeNull();
    expect($('.update-hint')?.textContent).toBe(
      '绿色版无需安装：下载后解压覆盖即可，文档与设置不会丢失。 安装版会自动关联 .md 文件（首次安装推荐）。',
    );
    expect(buttons().map((b) => [b.textContent, b.className])).toEqual([
      ['下载安装版', 'btn primary'],
      ['下载绿色版', 'btn'],
      ['稍后提醒', 'btn'],
      ['跳过此版本', 'btn ghost'],
    ]);
  });

  it('a mandatory update without installer or notes: warning, portable button primary, no skip', () => {
    const { $, buttons } = show(release({ mandatory: true, installer_url: '', notes: ' \n ' }));
    expect($('.update-warn')?.textContent).toBe('这是重要更新，建议尽快升级 —— 旧版本可能不再受支持。');
    expect($('.update-notes')).toBeNull();
    expect($('.update-no-notes')?.textContent).toBe('本次更新未附说明，可前往官网查看。');
    expect($('.update-hint')?.textContent).toBe('绿色版无需安装：下载后解压覆盖即可，文档与设置不会丢失。');
    expect(buttons().map((b) => [b.textContent, b.className])).toEqual([
      ['下载绿色版', 'btn primary'],
      ['稍后提醒', 'btn'],
    ]);
  });

  it.each([
    ['下载安装版', release().installer_url],
    ['下载绿色版', release().download_url],
  ])('%s opens its link in the browser and closes once it opened', async (label, url) => {
    let opened: (value: null) => void = () => {};
    const { calls, onClose, button, buttons } = show(release(), () => new Promise((resolve) => (opened = resolve)));
    act(() => button(label).click());
    await settle();
    expect(buttons().slice(0, 2).map((b) => [b.textContent, b.disabled])).toEqual([
      ['正在打开…', true],
      ['正在打开…', true],
    ]);
    expect(onClose).not.toHaveBeenCalled();
    opened(null);
    await settle();
    expect(calls).toEqual([{ name: 'opener|open_url', args: { url } }]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a link that cannot be opened keeps the dialog open with the reason and the site', async () => {
    const { onClose, button, $ } = show(release(), () => {
      throw 'Failed to launch the browser';
    });
    act(() => button('下载绿色版').click());
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect($('.upgrade-hint.err')?.textContent).toBe(
      `打开下载链接失败，请手动访问 ${PRODUCT_SITE}（Failed to launch the browser）`,
    );
    expect(button('下载绿色版').disabled).toBe(false);
  });

  it('skipping remembers the version and closes; later, ✕ and a press outside only close', () => {
    const { onClose, button, $, container } = show(release());
    act(() => button('稍后提醒').click());
    act(() => $('.dialog-header .icon-btn')!.click());
    fire($('.update-dialog')!, mouseDown());
    expect(onClose).toHaveBeenCalledTimes(2);
    fire(container.querySelector('.overlay')!, mouseDown());
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(getSkippedVersion()).toBe('');
    act(() => button('跳过此版本').click());
    expect(getSkippedVersion()).toBe('0.2.0');
    expect(onClose).toHaveBeenCalledTimes(4);
  });
});
