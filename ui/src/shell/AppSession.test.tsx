// The root view's session effects: the recovery offer at start, snapshots on the way out, and the
// paths handed to the watcher.
import { act } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { useFileStore } from '../documents/fileStore';
import { SESSION_KEY } from '../documents/session';
import { useTabStore } from '../documents/tabStore';
import { watcher } from '../documents/watcher';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import { App } from './App';
import { render } from './testing';
import { useUiStore } from '../state/uiStore';

// The preview's renderer loads its pipeline lazily when no worker exists (as here), which would
// outlive these tests; the session effects do not depend on it.
vi.mock('../render/PreviewPane', () => ({ PreviewPane: () => null, OutlinePanel: () => null, FrontMatterDialog: () => null }));

beforeEach(() => {
  stubCommands({ stat_files: () => [] }, () => null);
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, locale: 'zh-CN' });
  setLocale(SOURCE_LOCALE);
  useTabStore.setState({ tabs: [], activeId: null });
  useUiStore.setState({ recoverySession: null, externalChange: null });
});

const stored = () => JSON.parse(localStorage.getItem(SESSION_KEY) ?? 'null');

it('offers recovery at start when the last run did not end cleanly', () => {
  localStorage.setItem(
    SESSION_KEY,
    JSON.stringify({ version: 1, savedAt: 0, shuttingDown: false, tabs: [{ id: 'a', path: null, name: 'x.md', content: 'x', dirty: true }], activeId: null, rootPath: null }),
  );
  const { container } = render(<App />);
  expect(container.querySelector('.recovery-dialog')).not.toBeNull();
});

it.each([
  { label: 'unsaved text', dirty: true, clean: false },
  { label: 'nothing unsaved', dirty: false, clean: true },
])('a page hide with $label records a clean end: $clean', ({ dirty, clean }) => {
  render(<App />);
  act(() => {
    const id = useTabStore.getState().newTab('a.md', 'text');
    useTabStore.getState().setDirty(id, dirty);
  });
  window.dispatchEvent(new Event('pagehide'));
  expect(stored()).toMatchObject({ shuttingDown: clean, tabs: [{ name: 'a.md', dirty }] });
});

it('hands the watcher a new path list when the open files change, not when only the active tab does', () => {
  const setPaths = vi.spyOn(watcher, 'setPaths');
  render(<App />);
  setPaths.mockClear();
  act(() => {
    useTabStore.getState().newTab('a.md', '', '/d/a.md');
    useTabStore.getState().newTab('b.md', '', '/d/b.md');
    useTabStore.getState().newTab();
  });
  const first = useTabStore.getState().tabs[0]!.id;
  act(() => useTabStore.getState().setActive(first));
  expect(setPaths.mock.calls).toEqual([[['/d/a.md']], [['/d/a.md', '/d/b.md']]]);
});

it('keeps the workspace folder in the snapshot', () => {
  render(<App />);
  act(() => useFileStore.setState({ rootPath: '/home/u/notes' }));
  window.dispatchEvent(new Event('pagehide'));
  expect(stored()).toMatchObject({ rootPath: '/home/u/notes', shuttingDown: true });
  act(() => useFileStore.setState({ rootPath: null }));
});
