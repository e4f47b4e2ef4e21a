import { act } from 'react';
import { beforeEach, expect, it } from 'vitest';
import { stubCommands, type CommandAnswer } from '../bridge/fakeChannel';
import { useCloudStore } from '../cloud/cloudStore';
import { commandRegistry, registerCommands } from '../commands';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { render } from '../shell/testing';
import { StatusBar } from '../shell/StatusBar';
import { useUiStore } from '../state/uiStore';
import { AboutDialog } from './AboutDialog';
import { release } from './fakeCommands';

registerCommands();

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const ui = () => useUiStore.getState();
const fails = (text: string) => () => {
  throw text;
};

beforeEach(() => {
  setLocale(SOURCE_LOCALE);
  useUiStore.setState({ aboutOpen: true, updateInfo: null, availableUpdate: null });
  useCloudStore.setState({ notice: null, error: null });
});

function about(answers: Record<string, CommandAnswer>) {
  stubCommands(answers);
  const { container } = render(<AboutDialog />);
  const version = () => container.querySelector('.about-version')?.textContent;
  const checkButton = () => container.querySelector<HTMLButtonElement>('.about-update button')!;
  const message = () => container.querySelector('.update-check-msg')?.textContent;
  return { container, version, checkButton, message };
}

it('shows the product and "…" until the version arrives, or 0.0.0 when it cannot be read', async () => {
  let answer: (v: string) => void = () => {};
  const shown = about({ app_version: () => new Promise((resolve) => (answer = resolve)) });
  expect(shown.container.querySelector('.about-name')?.textContent).toBe('Zuvra Markdown 全能编辑器');
  expect(shown.container.querySelector('img')?.getAttribute('src')).toBe('/icon-256.png');
  expect(shown.version()).toBe('版本 …');
  answer('0.1.7');
  await settle();
  expect(shown.version()).toBe('版本 0.1.7');

  const failing = about({ app_version: fails('Command app_version not found') });
  await settle();
  expect(failing.version()).toBe('版本 0.0.0');
});

it.each([
  ['up to date', () => release({ latest_version: '0.1.7', has_update: false }), '已是最新版本'],
  ['unreachable', fails('网络请求失败：error sending request for url (x)'), '暂时无法连接更新服务，请稍后再试'],
])('the manual check, %s, says so in the dialog', async (_case, check, text) => {
  let finish: () => void = () => {};
  const gate = new Promise<void>((resolve) => (finish = resolve));
  const shown = about({ app_version: () => '0.1.7', check_app_update: async () => (await gate, check()) });
  await settle();
  act(() => shown.checkButton().click());
  expect([shown.checkButton().textContent, shown.checkButton().disabled]).toEqual(['检查中…', true]);
  finish();
  await settle();
  expect([shown.checkButton().textContent, shown.checkButton().disabled]).toEqual(['检查更新', false]);
  expect(shown.message()).toBe(text);
  expect(ui().aboutOpen).toBe(true);
});

it('the manual check with an update hands over to the update dialog, even for a skipped version', async () => {
  localStorage.setItem('md.update.skippedVersion', '0.2.0');
  const shown = about({ app_version: () => '0.1.7', check_app_update: () => release() });
  act(() => shown.checkButton().click());
  await settle();
  expect(ui().aboutOpen).toBe(false);
  expect(ui().updateInfo).toEqual(release());
});

it.each([
  ['an update', () => release(), null, null, release()],
  ['up to date', () => release({ latest_version: '0.1.7', has_update: false }), '已是最新版本', null, null],
  // A failed check is reported as a failure, never with the success mark of a notice.
  ['unreachable', fails('服务端返回 503'), null, '暂时无法连接更新服务，请稍后再试', null],
])('help.checkUpdate with %s', async (_case, check, notice, error, updateInfo) => {
  stubCommands({ app_version: () => '0.1.7', check_app_update: check });
  await act(() => commandRegistry.execute('help.checkUpdate'));
  expect(useCloudStore.getState().notice).toBe(notice);
  expect(useCloudStore.getState().error).toBe(error);
  expect(ui().updateInfo).toEqual(updateInfo);
});

it('help.about opens the About dialog', async () => {
  useUiStore.setState({ aboutOpen: false });
  await act(() => commandRegistry.execute('help.about'));
  expect(ui().aboutOpen).toBe(true);
});

it('the status-bar badge names the version and opens its dialog', () => {
  const found = release({ latest_version: '0.3.0' });
  const { container } = render(<StatusBar />);
  expect(container.querySelector('.statusbar-update')).toBeNull();
  act(() => ui().setAvailableUpdate(found));
  const badge = container.querySelector<HTMLButtonElement>('.statusbar-update')!;
  expect(badge.textContent).toBe('↑ v0.3.0');
  expect(badge.title).toBe('发现新版本 v0.3.0，点击查看更新说明');
  act(() => badge.click());
  expect(ui().updateInfo).toBe(found);
});
