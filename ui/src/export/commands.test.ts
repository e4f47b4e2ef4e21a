// The export and clipboard commands as the command table runs them.
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

const services = vi.hoisted(() => ({
  exportHtml: vi.fn(async () => true),
  exportMarkdownCopy: vi.fn(async () => true),
  exportPdf: vi.fn(async (): Promise<boolean> => true),
  printDocument: vi.fn(async () => {}),
  readClipboardText: vi.fn(async (): Promise<string | null> => null),
  toRichHtml: vi.fn(async (text: string) => `<p>${text}</p>`),
  writeClipboardHtml: vi.fn(async () => true),
  cloudQuota: vi.fn(async () => ({ used_bytes: 0, limit_bytes: 0, free_bytes: 0 })),
  uploadCurrentDocument: vi.fn(async () => {}),
}));

vi.mock('../commands/services', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../commands/services')>()),
  ...services,
}));

const { commandRegistry } = await import('../state/commandRegistry');
const { registerCommands } = await import('../commands/commandTable');
const { setActiveEditor } = await import('../editor/activeEditor');
const { setPendingTextFlusher, useTabStore } = await import('../documents/tabStore');
const { useCloudStore } = await import('../cloud/cloudStore');

function editorWith(doc: string, from = 0, to = from): EditorView {
  const view = new EditorView({ state: EditorState.create({ doc, selection: EditorSelection.single(from, to) }) });
  setActiveEditor(view);
  return view;
}

beforeAll(() => registerCommands());
beforeEach(() => {
  for (const mock of Object.values(services)) mock.mockClear();
  useTabStore.setState({ tabs: [], activeId: null });
});
afterEach(() => {
  setActiveEditor(null);
  setPendingTextFlusher(null);
});

describe('copy as rich text', () => {
  it.each([
    ['an empty selection copies the whole document', 'one **two**', [0, 0], 'one **two**'],
    ['a selection copies only itself', 'one **two**', [4, 11], '**two**'],
  ])('%s', async (_case, doc, [from, to], copied) => {
    useTabStore.getState().newTab('a.md', doc as string);
    editorWith(doc as string, from, to);
    await commandRegistry.execute('edit.copyAsRichText');
    expect(services.toRichHtml).toHaveBeenCalledWith(copied);
    expect(services.writeClipboardHtml).toHaveBeenCalledWith(`<p>${copied}</p>`, copied);
  });

  it('a selection of spaces copies nothing', async () => {
    useTabStore.getState().newTab('a.md', 'a   b');
    editorWith('a   b', 1, 4);
    await commandRegistry.execute('edit.copyAsRichText');
    expect(services.writeClipboardHtml).not.toHaveBeenCalled();
  });
});

describe('paste as plain text', () => {
  it('replaces the selection with the clipboard text', async () => {
    useTabStore.getState().newTab('a.md', 'keep OLD keep');
    const view = editorWith('keep OLD keep', 5, 8);
    services.readClipboardText.mockResolvedValueOnce('<b>new</b>');
    await commandRegistry.execute('edit.pasteAsPlainText');
    expect(view.state.doc.toString()).toBe('keep <b>new</b> keep');
  });
});

describe('export PDF', () => {
  it('falls back to the print dialog when the printing fails, and only then', async () => {
    useTabStore.getState().newTab('r.md', '# R');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await commandRegistry.execute('file.exportPdf');
    expect(services.printDocument).not.toHaveBeenCalled();

    services.exportPdf.mockRejectedValueOnce('PrintToPdf 失败：Printer not found');
    await commandRegistry.execute('file.exportPdf');
    expect(warn).toHaveBeenCalledWith('[pdf] 静默导出失败，回退到打印', 'PrintToPdf 失败：Printer not found');
    expect(services.printDocument).toHaveBeenCalledWith('# R', 'r.md');
  });

  it.each(['file.exportHtml', 'file.exportMarkdown', 'file.exportPdf', 'file.print'])(
    '%s is enabled only while a document is open, and takes its current text',
    async (id) => {
      const command = commandRegistry.get(id)!;
      expect(commandRegistry.isEnabled(command)).toBe(false);
      useTabStore.getState().newTab('n.md', 'unsaved text');
      expect(commandRegistry.isEnabled(command)).toBe(true);
      await commandRegistry.execute(id);
      const called = [services.exportHtml, services.exportMarkdownCopy, services.exportPdf, services.printDocument].find(
        (mock) => mock.mock.calls.length > 0,
      );
      const folder = id === 'file.print' ? [] : [null];
      expect(called?.mock.calls).toEqual([['unsaved text', 'n.md', ...folder]]);
    },
  );
});

describe('commands that take the text away', () => {
  it.each([
    ['file.exportHtml', services.exportHtml, ['/d']],
    ['file.exportMarkdown', services.exportMarkdownCopy, ['/d']],
    ['file.exportPdf', services.exportPdf, ['/d']],
    ['file.print', services.printDocument, []],
  ])('%s takes the keys the editor has not handed over yet', async (command, service, folder) => {
    const id = useTabStore.getState().newTab('n.md', 'stored', '/d/n.md');
    // The editor still holds the last keys; it hands them over only when asked.
    setPendingTextFlusher(() => useTabStore.getState().updateContent(id, 'stored and typed'));
    await commandRegistry.execute(command);
    expect(service).toHaveBeenCalledWith('stored and typed', 'n.md', ...folder);
  });

  it('the properties dialog opens on them', async () => {
    const id = useTabStore.getState().newTab('n.md', 'stored');
    setPendingTextFlusher(() => useTabStore.getState().updateContent(id, '---\ntitle: typed\n---\nstored'));
    await commandRegistry.execute('document.editFrontMatter');
    expect(useTabStore.getState().activeTab()?.content).toBe('---\ntitle: typed\n---\nstored');
  });

  it('the upload command takes them too', async () => {
    useCloudStore.setState({ profile: { sub: 'u', name: 'U' } as never });
    const id = useTabStore.getState().newTab('n.md', 'stored');
    useTabStore.setState({ tabs: [{ ...useTabStore.getState().tabs[0]!, path: '/d/n.md' }] });
    setPendingTextFlusher(() => useTabStore.getState().updateContent(id, 'stored and typed'));
    await commandRegistry.execute('account.uploadCurrent');
    expect(services.uploadCurrentDocument).toHaveBeenCalledWith(expect.objectContaining({ content: 'stored and typed' }), null);
    useCloudStore.setState({ profile: null });
  });
});
