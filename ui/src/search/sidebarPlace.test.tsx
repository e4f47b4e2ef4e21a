// Where the panel shows: in the sidebar, in place of the file tree, while it is open and the sidebar is on.
import { act } from 'react';
import { beforeEach, expect, it } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { registerCommands } from '../commands';
import { commandRegistry } from '../state/commandRegistry';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import { App } from '../shell/App';
import { fetchLaterViews } from '../shell/laterViews';
import { render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';

registerCommands();

beforeEach(() => {
  stubCommands({}, () => null);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, locale: 'zh-CN', sidebarVisible: true });
  useUiStore.setState({ searchPanelOpen: false });
});

it('the find-in-folder command swaps the file tree for the panel; closing it brings the tree back', async () => {
  const { container } = render(<App />);
  await act(() => fetchLaterViews());
  const sidebar = () => [...container.querySelectorAll('.app-body > .sidebar')].map((el) => el.classList.contains('search-panel'));
  expect(sidebar()).toEqual([false]);
  await act(() => commandRegistry.execute('edit.findInFolder'));
  expect(sidebar()).toEqual([true]);
  expect(document.activeElement).toBe(container.querySelector('.search-input'));
  act(() => useSettingsStore.setState({ sidebarVisible: false }));
  expect(sidebar()).toEqual([]);
  act(() => useSettingsStore.setState({ sidebarVisible: true }));
  expect(sidebar()).toEqual([true]);
  await act(async () => container.querySelector<HTMLButtonElement>('.search-panel .sidebar-header .icon-btn')!.click());
  expect(sidebar()).toEqual([false]);
});

it('the find-in-folder command shows a hidden sidebar with the panel in it', async () => {
  useSettingsStore.setState({ sidebarVisible: false });
  const { container } = render(<App />);
  await act(() => fetchLaterViews());
  await act(() => commandRegistry.execute('edit.findInFolder'));
  expect(useSettingsStore.getState().sidebarVisible).toBe(true);
  expect(container.querySelector('.app-body > .sidebar.search-panel .search-input')).toBe(document.activeElement);
});
