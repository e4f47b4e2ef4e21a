import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dialogAnswers, failingWrites, fakeBridge, resetDisk, textOf } from '../documents/fakeDisk';

const printed = vi.hoisted(() => ({
  calls: [] as { path: string; viewShown: boolean; title: string | null; metadataTitle: string }[],
  fail: null as string | null,
}));

vi.mock('../bridge', async () => {
  const { fakeBridge } = await import('../documents/fakeDisk');
  return {
    ...fakeBridge,
    printToPdf: vi.fn(async (path: string, metadataTitle: string) => {
      const view = document.getElementById('pdf-export-root');
      printed.calls.push({ path, viewShown: view !== null, title: view?.querySelector('h1')?.textContent ?? null, metadataTitle });
      if (printed.fail) throw printed.fail;
      return null;
    }),
  };
});

const { exportHtml, exportMarkdownCopy, exportPdf, mountPdfExportRoot, printDocument } = await import('./flows');

beforeEach(() => {
  resetDisk();
  fakeBridge.fs.writeFile.mockClear();
  printed.calls = [];
  printed.fail = null;
  document.body.replaceChildren();
});

describe('saving exports', () => {
  it('HTML: the picker with its defaults, the page written, true', async () => {
    dialogAnswers.savePath = '/out/notes.html';
    expect(await exportHtml('# Hi\n\ntext', 'notes.MD')).toBe(true);
    expect(fakeBridge.dialog.save).toHaveBeenLastCalledWith({
      title: '导出 HTML',
      defaultPath: 'notes.html',
      filters: [{ name: 'HTML', extensions: ['html', 'htm'] }],
    });
    expect(textOf('/out/notes.html')).toMatch(/^<!DOCTYPE html>\n[\s\S]*<title>Hi<\/title>/);
  });

  it('Markdown copy: the text unchanged under the tab name', async () => {
    dialogAnswers.savePath = '/out/copy.md';
    const text = '---\ntitle: x\n---\n中文 *text*\r\n';
    expect(await exportMarkdownCopy(text, 'a.md')).toBe(true);
    expect(fakeBridge.dialog.save).toHaveBeenLastCalledWith({
      title: '导出 Markdown 副本',
      defaultPath: 'a.md',
      filters: [{ name: 'Markdown', extensions: ['md', 'markdown'] }],
    });
    expect(textOf('/out/copy.md')).toBe(text);
  });

  it('a cancelled picker writes nothing; a failed write is logged and answers false', async () => {
    expect(await exportHtml('x', 'a.md')).toBe(false);
    expect(fakeBridge.fs.writeFile).not.toHaveBeenCalled();

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    dialogAnswers.savePath = '/full/a.html';
    failingWrites.add('/full/a.html');
    expect(await exportHtml('x', 'a.md')).toBe(false);
    expect(error).toHaveBeenCalledWith('[export] 导出 HTML 失败', expect.stringContaining('No space left'));
    dialogAnswers.savePath = '/full/a.md';
    failingWrites.add('/full/a.md');
    expect(await exportMarkdownCopy('x', 'a.md')).toBe(false);
    expect(error).toHaveBeenCalledWith('[export] 导出 Markdown 失败', expect.stringContaining('No space left'));
  });
});

describe('where the pickers start', () => {
  it.each([
    ['HTML', () => exportHtml('x', 'notes.md', '/home/u/docs'), '/home/u/docs/notes.html'],
    ['Markdown copy', () => exportMarkdownCopy('x', 'notes.md', '/home/u/docs'), '/home/u/docs/notes.md'],
    ['PDF', () => exportPdf('x', 'notes.md', '/home/u/docs'), '/home/u/docs/notes.pdf'],
    ['an untitled document', () => exportHtml('x', '未命名.md', null), '未命名.html'],
  ])('%s: in the document\'s folder', async (_name, run, defaultPath) => {
    await run();
    expect(fakeBridge.dialog.save).toHaveBeenLastCalledWith(expect.objectContaining({ defaultPath }));
  });
});

describe('exportPdf', () => {
  it('prints while the export view covers the window, then removes it', async () => {
    dialogAnswers.savePath = '/out/r.pdf';
    expect(await exportPdf('---\ntitle: " Report "\n---\n# Intro', 'r.markdown')).toBe(true);
    expect(fakeBridge.dialog.save).toHaveBeenLastCalledWith({
      title: '导出 PDF',
      defaultPath: 'r.pdf',
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
    expect(printed.calls).toEqual([{ path: '/out/r.pdf', viewShown: true, title: 'Report', metadataTitle: 'Report' }]);
    expect(document.getElementById('pdf-export-root')).toBeNull();
  });

  it('cancelled: nothing is mounted or printed', async () => {
    expect(await exportPdf('x', 'a.md')).toBe(false);
    expect(printed.calls).toEqual([]);
    expect(document.body.children).toHaveLength(0);
  });

  it('a failed printing rejects with its text after the view is gone', async () => {
    dialogAnswers.savePath = '/out/r.pdf';
    printed.fail = 'PrintToPdf 失败：Printer not found';
    await expect(exportPdf('x', 'a.md')).rejects.toBe('PrintToPdf 失败：Printer not found');
    expect(document.getElementById('pdf-export-root')).toBeNull();
  });

  it('a second view replaces the first', () => {
    mountPdfExportRoot('one', 'a.md');
    const second = mountPdfExportRoot('two', 'b.md');
    expect(document.querySelectorAll('#pdf-export-root')).toHaveLength(1);
    expect(second.getAttribute('aria-hidden')).toBe('true');
    expect(second.querySelector('.export-root > h1')!.textContent).toBe('b');
  });
});

describe('printDocument', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('fills one print view, opens the print dialog, and empties the view 500 ms after it returns', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] });
    const seen: (string | null)[] = [];
    vi.spyOn(window, 'print').mockImplementation(() => {
      seen.push(document.querySelector('#print-root .export-root > h1')?.textContent ?? null);
    });
    const first = printDocument('# Title <b>&', 'a.md');
    await vi.advanceTimersByTimeAsync(20);
    await first;
    expect(seen).toEqual(['Title <b>&']);
    const view = document.getElementById('print-root')!;
    expect(view.innerHTML).not.toContain('<b>');
    await vi.advanceTimersByTimeAsync(450);
    expect(view.childElementCount).toBe(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(view.childElementCount).toBe(0);

    const second = printDocument('again', 'b.md');
    await vi.advanceTimersByTimeAsync(20);
    await second;
    expect(document.querySelectorAll('#print-root')).toHaveLength(1);
    expect(seen).toEqual(['Title <b>&', 'b']);
  });
});
