import { act } from 'react';
import { beforeEach, expect, it, onTestFinished, vi } from 'vitest';
import { resetDisk } from '../documents/fakeDisk';
import { useTabStore } from '../documents/tabStore';
import { render } from '../shell/testing';
import { CloudDocsPanel } from './CloudDocsPanel';
import { useCloudStore } from './cloudStore';
import { cloud, fakeCloudCommands as service, putDoc, resetCloud } from './fakeCloudService';

vi.mock('../bridge', async () => (await import('../documents/fakeDisk')).fakeBridge);
vi.mock('./invokeCloud', async (original) => (await import('./fakeCloudService')).fakeInvokeCloud(original));

const PROFILE = { sub: 'u', name: 'u', email: null, picture: null } as never;
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
const texts = (root: Element, selector: string) => [...root.querySelectorAll(selector)].map((el) => el.textContent);
/** Settles until `ready` holds: the panel groups the listing in idle slices after it arrives. */
const settleUntil = async (ready: () => boolean) => {
  for (let turn = 0; turn < 200 && !ready(); turn++) await settle();
};

/** The panel, signed in, with its section opened by a click; in a box of 400 px that scrolls when `boxed`. */
async function openedPanel(query = '', boxed = false) {
  useCloudStore.setState({ profile: PROFILE });
  const panel = <CloudDocsPanel query={query} />;
  const view = render(boxed ? <div style={{ overflowY: 'auto', height: 400 }}>{panel}</div> : panel);
  await settle();
  act(() => (view.container.querySelector('.cloud-folder-head') as HTMLElement).click());
  return view;
}

beforeEach(() => {
  resetDisk();
  resetCloud();
  vi.clearAllMocks();
  localStorage.clear();
  useTabStore.setState({ tabs: [], activeId: null });
  useCloudStore.setState({ profile: null, docs: [], error: null, notice: null });
});

it('shows nothing while signed out; a sign-in shows the closed section and refreshes quietly', async () => {
  putDoc('a.md', 'x');
  const { container } = render(<CloudDocsPanel query="" />);
  expect(container.innerHTML).toBe('');
  act(() => useCloudStore.setState({ profile: PROFILE }));
  await settle();
  expect(container.querySelector('.cloud-folder-head')?.textContent).toBe('▶☁ 云文档 (1)');
  expect(container.querySelector('.cloud-folder-body')).toBeNull();
  expect(service.cloudQuota).not.toHaveBeenCalled();
});

it('opened: folder lines with counts of what the filter shows, the header counting all, and the quota bar', async () => {
  putDoc('a.md', 'x');
  putDoc('工作/plan.md', 'y');
  putDoc('工作/budget.md', 'z');
  localStorage.setItem('zuvra.cloudDirs', '["空"]');
  cloud.quota = { limit_bytes: 1000, used_bytes: 255, free_bytes: 745 };
  const { container } = await openedPanel('plan');
  await settleUntil(() => container.querySelector('.cloud-folder-item') !== null && container.querySelector('.cloud-quota-mini') !== null);
  expect(container.querySelector('.cloud-folder-head .name')?.textContent).toBe('☁ 云文档 (3)');
  expect(texts(container, '.cloud-folder-group')).toEqual(['📁 工作1', '📁 空0']);
  expect(texts(container, '.cloud-folder-item .name-text')).toEqual(['📄 plan']);
  expect(container.querySelector('.cloud-quota-mini-text')?.textContent).toBe('云空间：255 B / 1000 B');
  expect((container.querySelector('.cloud-quota-mini-fill') as HTMLElement).style.width).toBe('26%');
});

it('a click on a row opens the document in a linked tab', async () => {
  const key = putDoc('工作/plan.md', 'y');
  const { container } = await openedPanel();
  await settleUntil(() => container.querySelector('.cloud-folder-item') !== null);
  act(() => (container.querySelector('.cloud-folder-item') as HTMLElement).click());
  await settle();
  expect(useTabStore.getState().activeTab()).toMatchObject({ cloudDocKey: key, path: '/data/cloud-docs/工作/plan.md' });
});

it('a full store shows the full label in place of the usage text', async () => {
  cloud.quota = { limit_bytes: 100, used_bytes: 150, free_bytes: -50 };
  const { container } = await openedPanel();
  await settle();
  expect(container.querySelector('.cloud-quota-mini.full .cloud-quota-full-label')?.textContent).toBe('云空间已满');
  expect(container.querySelector('.cloud-folder-hint')?.textContent).toBe('云端还没有文档。右键可新建目录或上传文件。');
});

it('draws only the lines in view of a long listing, the list keeping the height of them all', async () => {
  for (let i = 0; i < 5000; i++) putDoc(`d${i}.md`, 'x');
  const { container } = await openedPanel('', true);
  await settleUntil(() => container.querySelector('.cloud-folder-item') !== null);
  expect(container.querySelector('.cloud-folder-head .name')?.textContent).toBe('☁ 云文档 (5000)');
  const drawn = container.querySelectorAll('.cloud-folder-item').length;
  expect(drawn).toBeGreaterThan(10);
  expect(drawn).toBeLessThan(100);
  expect(texts(container, '.cloud-folder-group')).toEqual(['📁 未分类5000']);
  expect((container.querySelector('.cloud-folder-rows') as HTMLElement).style.height).toBe(`${5001 * 26}px`);
});

it('a listing replaced while it is being grouped shows the groups of the new listing alone, and only once done', async () => {
  // Idle slices run by hand, and every slice, the first one too, ends after one step.
  let clock = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (clock += 100));
  const idle: { id: number; run: IdleRequestCallback }[] = [];
  let ids = 0;
  vi.spyOn(window, 'requestIdleCallback').mockImplementation((run) => {
    idle.push({ id: ++ids, run });
    return ids;
  });
  vi.spyOn(window, 'cancelIdleCallback').mockImplementation((id) => {
    const at = idle.findIndex((slice) => slice.id === id);
    if (at >= 0) idle.splice(at, 1);
  });
  onTestFinished(() => {
    vi.restoreAllMocks();
  });
  const runSlice = () => act(() => idle.shift()?.run({ didTimeout: false, timeRemaining: () => 0 }));

  for (let i = 0; i < 5000; i++) putDoc(`old/d${i}.md`, 'x');
  const { container } = await openedPanel('', true);
  await settle();
  runSlice();
  runSlice();
  expect(texts(container, '.cloud-folder-group')).toEqual([]);

  const fresh = (rel_path: string) => ({ doc_key: 'k:' + rel_path, rel_path, title: rel_path, content_sha: '' });
  act(() => useCloudStore.setState({ docs: [fresh('new/a.md'), fresh('b.md')] }));
  while (idle.length > 0) runSlice();
  expect(texts(container, '.cloud-folder-group')).toEqual(['📁 未分类1', '📁 new1']);
  expect(texts(container, '.cloud-folder-item .name-text')).toEqual(['📄 b.md', '📄 new/a.md']);
});
