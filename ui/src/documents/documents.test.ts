// The tab store, saving and autosave's write over an in-memory disk.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useCloudStore } from '../cloud/cloudStore';
import { useUiStore } from '../state/uiStore';
import { closeTabAsking } from './closeTab';
import { dialogAnswers, disk, failingWrites, fakeBridge, putFile, resetDisk, textOf } from './fakeDisk';
import { useRecentStore } from './recentStore';
import { runFileSave, saveActiveDocument, saveAllDirty } from './saving';
import { useTabStore } from './tabStore';

vi.mock('../bridge', async () => (await import('./fakeDisk')).fakeBridge);

const store = () => useTabStore.getState();
const names = () => store().tabs.map((tab) => tab.name);
const activeName = () => store().activeTab()?.name ?? null;

beforeEach(() => {
  resetDisk();
  useTabStore.setState({ tabs: [], activeId: null });
  useRecentStore.setState({ files: [], folders: [] });
  useCloudStore.setState({ error: null, notice: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

describe('opening', () => {
  it('reads a file into a new active tab, remembers it, and reuses the tab the second time', async () => {
    putFile('/d/a.md', 'alpha');
    expect(await store().openPath('/d/a.md')).toBe(true);
    expect(store().activeTab()).toMatchObject({ path: '/d/a.md', name: 'a.md', content: 'alpha', dirty: false, encoding: 'UTF-8' });
    store().updateContent(store().activeId!, 'unsaved');
    useRecentStore.setState({ files: [] });
    fakeBridge.fs.readFile.mockClear();
    expect(await store().openPath('/d/a.md')).toBe(true);
    expect(store().tabs).toHaveLength(1);
    expect(store().activeTab()?.content).toBe('unsaved');
    expect(fakeBridge.fs.readFile).not.toHaveBeenCalled();
    expect(useRecentStore.getState().files).toEqual([]);
  });

  it('two overlapping opens of one path end with one tab', async () => {
    putFile('/d/a.md', 'alpha');
    const results = await Promise.all([store().openPath('/d/a.md'), store().openPath('/d/a.md')]);
    expect(results).toEqual([true, true]);
    expect(store().tabs).toHaveLength(1);
  });

  it('paths compare exactly: two spellings are two tabs', async () => {
    putFile('/d/a.md', 'x');
    putFile('/d//a.md', 'x');
    await store().openPath('/d/a.md');
    await store().openPath('/d//a.md');
    expect(store().tabs).toHaveLength(2);
  });

  it('a file that cannot be read opens nothing', async () => {
    expect(await store().openPath('/missing.md')).toBe(false);
    expect(store().tabs).toEqual([]);
  });
});

describe('closing and moving between tabs', () => {
  const three = () => ['A', 'B', 'C'].map((name) => store().newTab(name));

  it.each([
    ['the active middle tab activates its right-hand neighbour', 1, 1, 'C'],
    ['the active last tab activates the one before', 2, 2, 'B'],
    ['an inactive tab leaves the active one', 0, 2, 'C'],
  ])('closing %s', (_, close, active, expected) => {
    const ids = three();
    store().setActive(ids[active]!);
    store().closeTab(ids[close]!);
    expect(activeName()).toBe(expected);
  });

  it('closing the only tab leaves no active tab', () => {
    const id = store().newTab();
    store().closeTab(id);
    expect(store().activeId).toBeNull();
  });

  it('cycles around both ends and ignores indexes out of range', () => {
    const ids = three();
    store().cycleTab(1);
    expect(activeName()).toBe('A');
    store().cycleTab(-1);
    expect(activeName()).toBe('C');
    store().switchToIndex(9);
    expect(activeName()).toBe('C');
    store().switchToIndex(1);
    expect(store().activeId).toBe(ids[1]);
  });

  it('new documents are all named 未命名.md', () => {
    store().newTab();
    store().newTab();
    expect(names()).toEqual(['未命名.md', '未命名.md']);
  });

  it.each([
    ['save', true, 'edited'],
    ['discard', true, 'old'],
    ['cancel', false, 'old'],
  ] as const)('closing an unsaved tab asks; "%s"', async (choice, closed, onDisk) => {
    putFile('/d/a.md', 'old');
    await store().openPath('/d/a.md');
    const id = store().activeId!;
    store().updateContent(id, 'edited');
    const closing = closeTabAsking(id);
    await vi.waitFor(() => expect(useUiStore.getState().closeTabRequest?.name).toBe('a.md'));
    useUiStore.getState().resolveCloseTab(choice);
    expect(await closing).toBe(closed);
    expect(store().tabs.length).toBe(closed ? 0 : 1);
    expect(textOf('/d/a.md')).toBe(onDisk);
  });

  it('closing a saved tab does not ask', async () => {
    const id = store().newTab();
    expect(await closeTabAsking(id)).toBe(true);
    expect(useUiStore.getState().closeTabRequest).toBeNull();
  });
});

describe('saving', () => {
  async function openEdited(path: string, bytes: string | Uint8Array, text = 'new text') {
    putFile(path, bytes);
    await store().openPath(path);
    store().updateContent(store().activeId!, text);
    return store().activeId!;
  }

  it('writes UTF-8 without a mark, marks the tab saved, keeps the encoding it was read in', async () => {
    const gbk = new Uint8Array([0xd6, 0xd0, 0xce, 0xc4]); // 中文
    await openEdited('/d/g.md', gbk, '中文\n');
    await runFileSave(false);
    expect([...disk.get('/d/g.md')!.bytes]).toEqual([...new TextEncoder().encode('中文\n')]);
    expect(store().activeTab()).toMatchObject({ dirty: false, encoding: 'GBK' });
  });

  it('an untitled tab asks for a path with its name; cancelling leaves it untitled and unsaved', async () => {
    const id = store().newTab();
    store().updateContent(id, 'x');
    await runFileSave(false);
    expect(fakeBridge.dialog.save).toHaveBeenCalledWith(expect.objectContaining({ defaultPath: '未命名.md' }));
    expect(store().activeTab()).toMatchObject({ path: null, dirty: true });
    dialogAnswers.savePath = '/d/new.md';
    await runFileSave(false);
    expect(store().activeTab()).toMatchObject({ path: '/d/new.md', name: 'new.md', dirty: false });
    expect(textOf('/d/new.md')).toBe('x');
    expect(useRecentStore.getState().files).toEqual([]);
  });

  it('save-as moves the tab to the new file and leaves the old one', async () => {
    await openEdited('/d/a.md', 'old');
    dialogAnswers.savePath = '/d/b.md';
    await runFileSave(true);
    expect(textOf('/d/a.md')).toBe('old');
    expect(textOf('/d/b.md')).toBe('new text');
    expect(activeName()).toBe('b.md');
  });

  it('a failed manual save says so and leaves the tab unsaved; an autosave only logs', async () => {
    await openEdited('/d/a.md', 'old');
    failingWrites.add('/d/a.md');
    expect(await saveActiveDocument()).toBe(false);
    expect(useCloudStore.getState().error).toBeNull();
    await runFileSave(false);
    expect(useCloudStore.getState().error).toBe('保存失败：failed to write /d/a.md: No space left on device');
    expect(store().activeTab()?.dirty).toBe(true);
    expect(textOf('/d/a.md')).toBe('old');
  });

  it('a file changed by someone else is not autosaved over; the tab stays unsaved and says so', async () => {
    await openEdited('/d/a.md', 'old');
    putFile('/d/a.md', 'theirs');
    expect(await saveActiveDocument()).toBe(false);
    expect(textOf('/d/a.md')).toBe('theirs');
    expect(store().activeTab()?.dirty).toBe(true);
    expect(useCloudStore.getState().error).toBe('文件已被其它程序修改：a.md');
  });

  it.each([
    [false, 'theirs', true],
    [true, 'new text', false],
  ])('a manual save over a changed file asks first (answer %s)', async (answer, onDisk, dirty) => {
    await openEdited('/d/a.md', 'old');
    putFile('/d/a.md', 'theirs');
    dialogAnswers.confirm = answer;
    await runFileSave(false);
    expect(dialogAnswers.asked).toEqual(['a.md 在编辑器外部被改动了。']);
    expect(textOf('/d/a.md')).toBe(onDisk);
    expect(store().activeTab()?.dirty).toBe(dirty);
  });

  it('after its own save the tab writes again without asking', async () => {
    await openEdited('/d/a.md', 'old');
    await runFileSave(false);
    store().updateContent(store().activeId!, 'again');
    expect(await saveActiveDocument()).toBe(true);
    expect(textOf('/d/a.md')).toBe('again');
    expect(dialogAnswers.asked).toEqual([]);
  });

  it('text read with loss is never autosaved, and its first manual save asks', async () => {
    await openEdited('/d/bin.md', new Uint8Array([0x61, 0x81, 0x20, 0xff]));
    expect(store().activeTab()?.lossy).toBe(true);
    expect(await saveActiveDocument()).toBe(false);
    expect(dialogAnswers.asked).toEqual([]);
    await runFileSave(false);
    expect(dialogAnswers.asked).toEqual([
      '文件可能不是文本格式，或已损坏：\n/d/bin.md\n\n已尝试按 UTF-8 解码，仍有 1% 的字符无法显示。建议用其它编辑器确认文件编码后另存为 UTF-8。',
    ]);
    expect(textOf('/d/bin.md')).toBe('new text');
    store().updateContent(store().activeId!, 'later');
    expect(await saveActiveDocument()).toBe(true);
  });

  it('text typed during the write keeps the tab unsaved', async () => {
    await openEdited('/d/a.md', 'old', 'first');
    const id = store().activeId!;
    fakeBridge.fs.writeFile.mockImplementationOnce(async (path: string, bytes: Uint8Array) => {
      store().updateContent(id, 'typed meanwhile');
      putFile(path, bytes);
      return null;
    });
    await runFileSave(false);
    expect(textOf('/d/a.md')).toBe('first');
    expect(store().activeTab()?.dirty).toBe(true);
  });

  it('saving everything stops at the first cancelled picker', async () => {
    const untitled = store().newTab();
    store().updateContent(untitled, 'u');
    await openEdited('/d/a.md', 'old');
    expect(await saveAllDirty()).toBe(false);
    expect(textOf('/d/a.md')).toBe('old');
  });

  it('saving everything writes each unsaved tab in order', async () => {
    await openEdited('/d/a.md', 'old', 'A');
    await openEdited('/d/b.md', 'old', 'B');
    expect(await saveAllDirty()).toBe(true);
    expect([textOf('/d/a.md'), textOf('/d/b.md')]).toEqual(['A', 'B']);
    expect(store().tabs.every((tab) => !tab.dirty)).toBe(true);
  });
});
