// The tab strip: switching, and every way of closing going through the asking close.
import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useTabStore, type Tab } from '../documents';
import { TabBar } from './TabBar';
import { closeAllTabs, closeOtherTabs } from './TabBarActions';
import { render } from './testing';
import { useUiStore } from '../state/uiStore';

const tab = (id: string, dirty = false): Tab => ({ id, path: `/d/${id}.md`, name: `${id}.md`, content: id, dirty });
const ids = () => useTabStore.getState().tabs.map((t) => t.id);

beforeEach(() => {
  useTabStore.setState({ tabs: [tab('a'), tab('b', true), tab('c')], activeId: 'a' });
  useUiStore.setState({ closeTabRequest: null });
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('the strip', () => {
  it('is absent without tabs', () => {
    useTabStore.setState({ tabs: [], activeId: null });
    expect(render(<TabBar />).container.querySelector('.tabbar')).toBeNull();
  });

  it('a middle click closes a background tab and leaves the active one active', async () => {
    const { container } = render(<TabBar />);
    const third = container.querySelector<HTMLElement>('[data-tab-id="c"]')!;
    act(() => {
      third.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 1 }));
      third.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 1 }));
    });
    await settle();
    expect(ids()).toEqual(['a', 'b']);
    expect(useTabStore.getState().activeId).toBe('a');
  });

  it('✕ on an unsaved tab asks, does not activate it, and keeps it on cancel', async () => {
    const { container } = render(<TabBar />);
    act(() => container.querySelector<HTMLElement>('[data-tab-id="b"] .tab-close')!.click());
    await settle();
    expect(useUiStore.getState().closeTabRequest?.name).toBe('b.md');
    expect(useTabStore.getState().activeId).toBe('a');
    await act(async () => useUiStore.getState().resolveCloseTab('cancel'));
    expect(ids()).toEqual(['a', 'b', 'c']);
  });
});

describe('group closes', () => {
  it('close others asks for the unsaved one; a cancel stops there and keeps the rest', async () => {
    const closing = closeOtherTabs('c');
    await settle();
    expect(useUiStore.getState().closeTabRequest?.name).toBe('b.md');
    useUiStore.getState().resolveCloseTab('cancel');
    expect(await closing).toBe(false);
    expect(ids()).toEqual(['b', 'c']);
    expect(useTabStore.getState().activeId).toBe('c');
  });

  it('close all with "discard" leaves no tab and none active', async () => {
    const closing = closeAllTabs();
    await settle();
    useUiStore.getState().resolveCloseTab('discard');
    expect(await closing).toBe(true);
    expect(useTabStore.getState()).toMatchObject({ tabs: [], activeId: null });
  });
});

describe('the cloud entry', () => {
  const menuLabels = (container: HTMLElement, id: string) => {
    act(() => {
      container
        .querySelector<HTMLElement>(`[data-tab-id="${id}"]`)!
        .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
    });
    return [...document.querySelectorAll('.context-menu-item')].map((item) => item.textContent);
  };

  it('comes first while signed in, hinting a cloud tab, whose name carries the badge', async () => {
    const { useCloudStore } = await import('../cloud/cloudStore');
    useTabStore.setState({ tabs: [{ ...tab('a'), cloudDocKey: 'k'.repeat(32) }, tab('c')], activeId: 'a' });
    useCloudStore.setState({ profile: null });
    const { container } = render(<TabBar />);
    expect(container.querySelector('[data-tab-id="a"] .tab-cloud-badge')?.textContent?.trim()).toBe('☁');
    expect(container.querySelector('[data-tab-id="c"] .tab-cloud-badge')).toBeNull();
    expect(menuLabels(container, 'a')).toEqual(['关闭标签', '关闭其他标签', '关闭所有标签']);
    act(() => useCloudStore.setState({ profile: { sub: 'u', name: 'u', email: null, picture: null } as never }));
    act(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(menuLabels(container, 'a')).toEqual(['上传到云文档云端文档', '关闭标签', '关闭其他标签', '关闭所有标签']);
  });
});
