import { describe, expect, it, vi } from 'vitest';

// Which view modules have been loaded: each mocked module notes itself when it is first imported.
const loaded = vi.hoisted(() => [] as string[]);
const view = (name: string) => {
  loaded.push(name);
  return { [name]: () => null };
};
vi.mock('../commands/CommandPalette', () => view('CommandPalette'));
vi.mock('./SettingsDialog', () => view('SettingsDialog'));
vi.mock('../search/SearchPanel', () => view('SearchPanel'));
vi.mock('../editor/ImageStrategyDialog', () => view('ImageStrategyDialog'));
vi.mock('../documents/CloseTabDialog', () => view('CloseTabDialog'));
vi.mock('../cloud/LoginDialog', () => view('LoginDialog'));
vi.mock('../update/AboutDialog', () => view('AboutDialog'));
vi.mock('../update/UpdateDialog', () => view('UpdateDialog'));
vi.mock('../documents/ExternalChangeDialog', () => view('ExternalChangeDialog'));

describe('fetchLaterViews', () => {
  it('fetches the views that keys open and type into, and leaves those opened by a click or by the program', async () => {
    const { fetchLaterViews } = await import('./laterViews');
    expect(loaded).toEqual([]);
    await fetchLaterViews();
    expect([...loaded].sort()).toEqual(['CloseTabDialog', 'CommandPalette', 'ImageStrategyDialog', 'SearchPanel', 'SettingsDialog']);
  });
});
