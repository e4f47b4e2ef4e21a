import { EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The file and dialog families over an in-memory disk; `confirmAnswer` is what the save question answers.
const world = vi.hoisted(() => ({
  files: new Map<string, Uint8Array>(),
  folders: new Set<string>(),
  confirmAnswer: false,
  asked: [] as string[],
  /** What the open picker answers. */
  picked: null as string | null,
  messages: [] as { text: string; options: unknown }[],
  /** Runs while a new file is being written, as the user might type meanwhile. */
  duringWrite: null as (() => void) | null,
}));
vi.mock('../bridge', () => {
  const parent = (path: string) => path.slice(0, path.lastIndexOf('/'));
  return {
    fs: {
      exists: async (path: string) => world.folders.has(path) || world.files.has(path),
      mkdir: async (path: string) => {
        for (let at = path; at !== ''; at = parent(at)) world.folders.add(at);
      },
      createNewFile: async (path: string, bytes: Uint8Array) => {
        if (!world.folders.has(parent(path))) throw `failed to create ${path}: No such file or directory (os error 2)`;
        if (world.files.has(path)) return false;
        world.duringWrite?.();
        world.files.set(path, bytes);
        return true;
      },
      readFile: async (path: string) => world.files.get(path) ?? Promise.reject(`failed to read ${path}`),
    },
    dialog: {
      confirm: async (text: string) => {
        world.asked.push(text);
        return world.confirmAnswer;
      },
      open: async () => world.picked,
      message: async (text: string, options: unknown) => {
        world.messages.push({ text, options });
      },
    },
  };
});

import { commandRegistry } from '../state/commandRegistry';
import { setPendingTextFlusher, useTabStore } from '../documents/tabStore';
import { useSettingsStore } from '../settings/settingsStore';
import { useUiStore } from '../state/uiStore';
import { setActiveEditor } from './activeEditor';
import { useCloudStore } from '../cloud/cloudStore';
import {
  externalizeActiveDocumentImages,
  imagePasteHandler,
  insertImageFiles,
  insertImageFromPicker,
  type ImageSource,
} from './imageInsert';

const image = (name: string, type: string, bytes: number[]): ImageSource => ({
  name,
  type,
  arrayBuffer: async () => new Uint8Array(bytes).buffer,
});
const unreadable: ImageSource = { name: 'gone.png', type: 'image/png', arrayBuffer: () => Promise.reject(new Error('gone')) };

// The test environment's blobs cannot hand out their bytes; the engine's can.
Blob.prototype.arrayBuffer ??= function (this: Blob) {
  return new Promise<ArrayBuffer>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(this);
  });
};

// Nor can its ranges measure, which the view does when it scrolls an insertion into sight.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as never;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let view: EditorView;
/** What every state the tests give the view carries. */
let extensions: Extension = [];
const initialTabs = useTabStore.getState();
const initialUi = useUiStore.getState();

/** Opens a tab holding `text` as the active one, with the view showing it and the cursor at "|". */
function openTab(text: string, path: string | null): string {
  const cursor = text.indexOf('|');
  const doc = text.replace('|', '');
  const id = useTabStore.getState().newTab(path ? path.slice(path.lastIndexOf('/') + 1) : 'untitled.md', doc, path);
  view.setState(EditorState.create({ doc, selection: { anchor: cursor }, extensions }));
  return id;
}

const contentOf = (id: string) => useTabStore.getState().tabs.find((t) => t.id === id)!.content;
const storedNames = () => [...world.files.keys()].map((path) => path.slice(path.lastIndexOf('/') + 1));

beforeEach(() => {
  world.files = new Map();
  world.folders = new Set(['/home', '/home/u', '/home/u/docs']);
  world.confirmAnswer = false;
  world.asked = [];
  world.picked = null;
  world.messages = [];
  world.duringWrite = null;
  useTabStore.setState(initialTabs, true);
  useUiStore.setState(initialUi, true);
  useSettingsStore.setState({ imageStrategy: 'assetDir' });
  extensions = [];
  view = new EditorView({ parent: document.body });
  setActiveEditor(view);
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  setActiveEditor(null);
  setPendingTextFlusher(null);
  view.destroy();
});

describe('inserting images', () => {
  it('stores two pasted images beside a saved document and links them separated by an empty line', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 5, 9, 7, 3));
    const id = openTab('Intro|\nEnd', '/home/u/docs/a.md');
    const done = await insertImageFiles(view, [image('', 'image/png', [1]), image('', 'image/png', [2])]);
    vi.useRealTimers();

    expect(done).toBe(true);
    const [first, second] = ['image-20260105-090703.png', 'image-20260105-090703-1.png'];
    expect(storedNames()).toEqual([first, second]);
    expect([...world.files.values()]).toEqual([new Uint8Array([1]), new Uint8Array([2])]);
    const links = `![image](a.assets/${first})\n\n![image](a.assets/${second})`;
    expect(view.state.doc.toString()).toBe(`Intro${links}\nEnd`);
    expect(view.state.selection.main.head).toBe(`Intro${links}`.length);
    expect(contentOf(id)).toBe('Intro\nEnd'); // the pane, not this code, writes the view's edits back
  });

  it('ignores files that are no images, and goes on after an unreadable one', async () => {
    openTab('|', '/home/u/docs/a.md');
    expect(await insertImageFiles(view, [image('notes.txt', 'text/plain', [1])])).toBe(false);
    expect(await insertImageFiles(view, [unreadable, image('b.gif', 'image/gif', [3])])).toBe(true);
    expect(view.state.doc.toString()).toMatch(/^!\[image\]\(a\.assets\/image-\d{8}-\d{6}-1\.gif\)$/);
  });

  it('with "ask", a cancelled first image is skipped and the second keeps its index', async () => {
    useSettingsStore.setState({ imageStrategy: 'ask' });
    openTab('|', '/home/u/docs/a.md');
    const asked: string[] = [];
    const unsubscribe = useUiStore.subscribe((state) => {
      const request = state.imageStrategyRequest;
      if (!request) return;
      asked.push(request.fileName);
      queueMicrotask(() => state.resolveImageStrategy(asked.length === 1 ? null : 'base64'));
    });
    await insertImageFiles(view, [image('', 'image/png', [1]), image('', 'image/png', [2])]);
    unsubscribe();

    expect(asked[1]).toMatch(/-1\.png$/);
    expect(view.state.doc.toString()).toBe('![image](data:image/png;base64,Ag==)');
    expect(world.files.size).toBe(0);
  });

  it('an untitled document declining to save embeds its images; saving first stores them', async () => {
    openTab('|', null);
    await insertImageFiles(view, [image('', 'image/png', [1])]);
    expect(world.asked).toEqual([
      '保存文档后，图片将以独立文件存储（文档同级 .assets 目录），\n避免 base64 内嵌导致文档体积膨胀。\n\n现在保存吗？',
    ]);
    expect(view.state.doc.toString()).toBe('![image](data:image/png;base64,AQ==)');

    const id = openTab('|', null);
    world.confirmAnswer = true;
    const saveAs = vi.spyOn(commandRegistry, 'execute').mockImplementation(async (command) => {
      expect(command).toBe('file.saveAs');
      useTabStore.getState().markSaved(id, '/home/u/docs/new.md');
    });
    await insertImageFiles(view, [image('', 'image/png', [1])]);
    expect(saveAs).toHaveBeenCalledOnce();
    expect(view.state.doc.toString()).toMatch(/^!\[image\]\(new\.assets\/image-\d{8}-\d{6}\.png\)$/);
  });

  it('goes into the document it was pasted in when the user switched tabs during the question, clamped to its end', async () => {
    useSettingsStore.setState({ imageStrategy: 'ask' });
    const pasted = openTab('a long first text|', '/home/u/docs/a.md');
    const pending = insertImageFiles(view, [image('', 'image/png', [1])]);
    await vi.waitFor(() => expect(useUiStore.getState().imageStrategyRequest).not.toBeNull());

    // Meanwhile the first document got shorter and another became the active one.
    useTabStore.getState().updateContent(pasted, 'short');
    const other = openTab('other|', '/home/u/docs/b.md');
    useUiStore.getState().resolveImageStrategy('base64');
    await pending;

    expect(contentOf(pasted)).toBe('short![image](data:image/png;base64,AQ==)');
    expect(contentOf(other)).toBe('other');
    expect(view.state.doc.toString()).toBe('other');
  });
});

describe('the paste and drop handler', () => {
  function dispatch(type: 'paste' | 'drop', data: { files: ImageSource[]; types: string[] }) {
    const event = new Event(type, { bubbles: true, cancelable: true });
    const transfer = { files: data.files, types: data.types, getData: () => '' };
    Object.defineProperty(event, type === 'paste' ? 'clipboardData' : 'dataTransfer', { value: transfer });
    view.contentDOM.dispatchEvent(event);
    return event;
  }

  beforeEach(() => {
    view.destroy();
    extensions = imagePasteHandler;
    view = new EditorView({ parent: document.body });
    setActiveEditor(view);
    openTab('|', '/home/u/docs/a.md');
  });

  it.each(['paste', 'drop'] as const)('takes a %s that carries files and inserts their images', async (type) => {
    const event = dispatch(type, { files: [image('a.png', 'image/png', [9])], types: ['Files'] });
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(view.state.doc.toString()).toMatch(/^!\[image\]\(a\.assets\//));
  });

  it('reads the clipboard for a paste that offers no text, and leaves a text paste alone', async () => {
    const read = vi.fn(async () => [
      { types: ['text/html', 'image/png'], getType: async () => new Blob([new Uint8Array([5])], { type: 'image/png' }) },
    ]);
    vi.stubGlobal('navigator', { clipboard: { read } });

    // A text paste is the next handler's: this one neither reads the clipboard nor inserts anything.
    dispatch('paste', { files: [], types: ['text/plain'] });
    expect(read).not.toHaveBeenCalled();
    expect(view.state.doc.toString()).toBe('');

    expect(dispatch('paste', { files: [], types: [] }).defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(view.state.doc.toString()).toMatch(/^!\[image\]\(a\.assets\/image-\d{8}-\d{6}\.png\)$/));
    expect([...world.files.values()]).toEqual([new Uint8Array([5])]);
  });
});

describe('the image commands', () => {
  it('format.image links a picked file by its own path with "original", and stores it otherwise', async () => {
    world.files.set('/home/u/Pictures/shot.JPG', new Uint8Array([0xff, 0xd8]));
    world.picked = '/home/u/Pictures/shot.JPG';
    openTab('a|b', '/home/u/docs/a.md');
    useSettingsStore.setState({ imageStrategy: 'original' });
    await insertImageFromPicker(view);
    expect(view.state.doc.toString()).toBe('a![image](/home/u/Pictures/shot.JPG)b');

    useSettingsStore.setState({ imageStrategy: 'assetDir' });
    openTab('|', '/home/u/docs/a.md');
    await insertImageFromPicker(view);
    expect(view.state.doc.toString()).toMatch(/^!\[image\]\(a\.assets\/image-\d{8}-\d{6}\.jpg\)$/);
  });

  it('format.image names the step that failed in its message box', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    world.picked = '/home/u/Pictures/missing.png';
    openTab('|', '/home/u/docs/a.md');
    await insertImageFromPicker(view);
    expect(world.messages).toEqual([
      {
        text: '图片插入失败（读取图片文件）。\n\nfailed to read /home/u/Pictures/missing.png',
        options: { title: '插入图片', kind: 'error' },
      },
    ]);
    expect(view.state.doc.toString()).toBe('');
  });

  it('extracting embedded images relinks the text as it is after the writes and reports the saving', async () => {
    const png = `data:image/png;base64,${'A'.repeat(4096)}`;
    const id = openTab(`![x](${png})|`, '/home/u/docs/a.md');
    world.duringWrite = () => useTabStore.getState().updateContent(id, `typed meanwhile ![x](${png})`);
    await externalizeActiveDocumentImages();

    const [name] = storedNames();
    expect(contentOf(id)).toBe(`typed meanwhile ![x](a.assets/${name})`);
    expect(useCloudStore.getState().notice).toBe('已外置 1 张图片（文档瘦身 4KB）');
  });

  it('extracting embedded images keeps the keys typed in the editor while the files are written', async () => {
    const png = `data:image/png;base64,${'A'.repeat(64)}`;
    const id = openTab(`Intro ![x](${png}) end|`, '/home/u/docs/a.md');
    // As the editor pane does: typed text reaches the store only when it is handed over.
    setPendingTextFlusher(() => useTabStore.getState().updateContent(id, view.state.doc.toString()));
    world.duringWrite = () => {
      const end = view.state.doc.length;
      view.dispatch({ changes: { from: end, insert: ' typed' }, selection: { anchor: end + 6 } });
    };
    await externalizeActiveDocumentImages();

    const [name] = storedNames();
    const expected = `Intro ![x](a.assets/${name}) end typed`;
    expect([contentOf(id), view.state.doc.toString()]).toEqual([expected, expected]);
    expect(view.state.selection.main.head).toBe(expected.length);
  });

  it('extracting embedded images finds an image the editor has not handed over yet', async () => {
    const png = `data:image/png;base64,${'A'.repeat(64)}`;
    const id = openTab('Intro|', '/home/u/docs/a.md');
    view.dispatch({ changes: { from: 5, insert: ` ![x](${png})` } });
    setPendingTextFlusher(() => useTabStore.getState().updateContent(id, view.state.doc.toString()));
    await externalizeActiveDocumentImages();

    const [name] = storedNames();
    expect(contentOf(id)).toBe(`Intro ![x](a.assets/${name})`);
  });

  it('extracting from a text without embedded images only says so', async () => {
    const id = openTab('![x](a.png)|', '/home/u/docs/a.md');
    await externalizeActiveDocumentImages();
    expect(contentOf(id)).toBe('![x](a.png)');
    expect(useCloudStore.getState().notice).toBe('没有发现可外置的内嵌图片');
    expect(world.folders.has('/home/u/docs/a.assets')).toBe(false);
  });
});
