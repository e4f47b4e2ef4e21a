// The sidebar's rows: what a click and a right click on them do.
import { act } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { useFileStore, useRecentStore, useTabStore } from '../documents';
import { FileTreePanel } from './FileTreePanel';
import { render } from './testing';

vi.mock('../bridge', async () => (await import('../documents/fileOpsTestDisk')).diskBridge);

beforeEach(() => {
  useTabStore.setState({ tabs: [], activeId: null });
  useRecentStore.setState({ files: [], folders: [] });
  useFileStore.setState({
    rootPath: '/w',
    rootName: 'w',
    tree: [{ name: 'pic.png', path: '/w/pic.png', isDir: false }],
    expanded: { '/w': true },
    selectedPath: null,
    loading: false,
  });
});

const rowOf = (container: HTMLElement, path: string) => container.querySelector<HTMLElement>(`.tree-row[data-path="${path}"]`)!;

it('a click on a file that is not Markdown only selects it, and its menu cannot open it', () => {
  const { container } = render(<FileTreePanel />);
  act(() => rowOf(container, '/w/pic.png').click());
  expect(useFileStore.getState().selectedPath).toBe('/w/pic.png');
  expect(useTabStore.getState().tabs).toEqual([]);
  act(() => {
    rowOf(container, '/w/pic.png').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  });
  const items = [...document.querySelectorAll<HTMLButtonElement>('.context-menu-item')];
  expect(items.map((item) => [item.textContent, item.disabled])).toEqual([
    ['打开', true],
    ['新建文件', false],
    ['新建文件夹', false],
    ['重命名F2', false],
    ['删除Delete', false],
    ['复制路径', false],
    ['在文件管理器中显示', false],
  ]);
});

it('without a workspace the header buttons that need one are disabled and the empty hint shows', () => {
  useFileStore.getState().closeWorkspace();
  const { container } = render(<FileTreePanel />);
  const disabled = [...container.querySelectorAll<HTMLButtonElement>('.sidebar-header button')].map((b) => b.disabled);
  expect(disabled).toEqual([true, true, true, false]);
  expect(container.querySelector('.tree-empty')?.textContent).toBe('尚未打开文件夹点击右上角 📂 选择工作区');
});
