import { act } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { stubCommands, type ChannelCall } from '../bridge/fakeChannel';
import { useCloudStore } from '../cloud/cloudStore';
import { getLocale, setLocale, SOURCE_LOCALE } from '../i18n';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import { App } from './App';
import { render } from './testing';

let calls: ChannelCall[] = [];
let answers: Record<string, (args: unknown) => unknown> = {};

beforeEach(() => {
  answers = { startup_file: () => null, cloud_session: () => null };
  calls = stubCommands(answers);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, locale: 'zh-CN' });
  useCloudStore.setState({ profile: null, checked: false });
  setLocale(SOURCE_LOCALE);
});

/** Lets the calls that effects started reach the stub and their answers come back. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const named = (...names: string[]) => calls.filter((call) => names.includes(call.name));

it('sends the language to the tray and titles the window, again only when the resolved language changes', async () => {
  render(<App />);
  await settle();
  expect(named('set_tray_locale', 'window|set_title')).toEqual([
    { name: 'set_tray_locale', args: { locale: 'zh-CN' } },
    { name: 'window|set_title', args: { title: 'Zuvra Markdown 全能编辑器' } },
  ]);

  calls.length = 0;
  act(() => useSettingsStore.getState().setLocalePref('en-US'));
  await settle();
  expect(getLocale()).toBe('en-US');
  expect(document.documentElement.lang).toBe('en');
  expect(named('set_tray_locale', 'window|set_title')).toEqual([
    { name: 'set_tray_locale', args: { locale: 'en-US' } },
    { name: 'window|set_title', args: { title: 'Zuvra Markdown' } },
  ]);

  calls.length = 0;
  vi.stubGlobal('navigator', { language: 'en-US', languages: ['en-US'] });
  act(() => useSettingsStore.getState().setLocalePref('auto'));
  await settle();
  expect(getLocale()).toBe('en-US');
  expect(named('set_tray_locale', 'window|set_title')).toEqual([]);
});

it('survives a native side that refuses the language calls and the session restore', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  delete answers.cloud_session;
  const { container } = render(<App />);
  await settle();
  expect(useCloudStore.getState()).toMatchObject({ checked: true, profile: null, error: null });
  expect(container.querySelector('.app')).not.toBeNull();
  expect(named('cloud_session')).toHaveLength(1);
});

it('ends the process on a quit request while nothing is open', async () => {
  answers.finish_quit = () => null;
  render(<App />);
  await settle();
  act(() => window.__zuvra?.emit('tray:request-quit', null));
  await settle();
  expect(named('finish_quit')).toEqual([{ name: 'finish_quit', args: {} }]);
});

it.each([
  ['edit', 'workspace workspace-edit'],
  ['split', 'workspace workspace-split'],
  ['preview', 'workspace workspace-preview'],
] as const)('lays out the workspace for view mode %s', (mode, className) => {
  useSettingsStore.setState({ viewMode: mode });
  const { container } = render(<App />);
  expect(container.querySelector('.app > .app-body > .app-main > .workspace')?.className).toBe(className);
});
