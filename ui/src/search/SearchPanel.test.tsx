// The panel as the user drives it: typing, the scope and option controls, Enter and the button, the
// lists it shows, and a click on a row. The folder search goes through the real bridge to a stubbed
// call channel that answers as the native side does.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { useFileStore } from '../documents/fileStore';
import { useTabStore } from '../documents/tabStore';
import { Editor, getActiveEditor } from '../editor';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { fire, key, render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { SearchPanel } from './SearchPanel';

Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;

type Answer = { status?: number; body: unknown };
let sent: Record<string, unknown>[] = [];
let answers: Promise<Answer>[] = [];

beforeEach(() => {
  sent = [];
  answers = [];
  stubCommands({
    search_in_folder: async (args) => {
      sent.push(args);
      const { status = 200, body } = await (answers.shift() ?? Promise.resolve<Answer>({ body: null }));
      if (status !== 200) throw body;
      return body;
    },
  });
  useTabStore.setState({ tabs: [], activeId: null });
  useFileStore.setState({ rootPath: '/w' });
  useUiStore.setState({ searchPanelOpen: true });
});

afterEach(() => setLocale(SOURCE_LOCALE));

/** Queues the next answer of the engine; resolve it to let it arrive. */
function pendingAnswer() {
  let resolve!: (answer: Answer) => void;
  answers.push(new Promise<Answer>((done) => (resolve = done)));
  return (answer: Answer) => act(async () => resolve(answer));
}

const queueAnswer = (body: unknown, status = 200) => answers.push(Promise.resolve({ status, body }));

const match = (path: string, line: number, lineText: string, start: number, end: number) => ({
  path,
  line,
  column: start,
  line_text: lineText,
  match_start: start,
  match_end: end,
});

function mount() {
  const { container, unmount } = render(<SearchPanel />);
  const $ = <T extends Element = HTMLElement>(selector: string) => container.querySelector<T>(selector);
  const input = $<HTMLInputElement>('.search-input')!;
  const button = $<HTMLButtonElement>('.search-form .primary-btn')!;
  const type = (text: string) =>
    act(() => {
      // React listens for the input event; the value goes through the element's own setter.
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  const enter = () => act(async () => void input.dispatchEvent(key('Enter')));
  const click = (element: Element | null) => act(async () => (element as HTMLElement).click());
  const option = (label: string) =>
    [...container.querySelectorAll('.search-options label')].find((item) => item.textContent === label)!.querySelector('input')!;
  const scope = (label: string) =>
    [...container.querySelectorAll('.scope-btn')].find((item) => item.textContent === label)!;
  const text = (selector: string) => $(selector)?.textContent ?? null;
  /** Each group as "name count | path line | rows", a row as "line:text" with the match in [brackets]. */
  const groups = () =>
    [...container.querySelectorAll('.search-group')].map((group) => {
      const rows = [...group.querySelectorAll('.search-result-row')].map(
        (row) => `${row.querySelector('.line-no')!.textContent}:${[...row.querySelector('.text')!.children].map((part) => (part.tagName === 'MARK' ? `[${part.textContent}]` : part.textContent)).join('')}`,
      );
      const header = group.querySelector('.search-group-header')!;
      return [
        `${header.querySelector('.caret')!.textContent} ${header.querySelector('.file-name')!.textContent} ${header.querySelector('.count')!.textContent}`,
        group.querySelector('.search-group-path')!.textContent,
        ...rows,
      ].join(' | ');
    });
  return { container, unmount, $, input, button, type, enter, click, option, scope, text, groups };
}

describe('the form', () => {
  it('opens focused on an empty query in folder scope, with the options off and the button disabled', () => {
    const panel = mount();
    expect(panel.text('.sidebar-title')).toBe('全文搜索');
    expect(document.activeElement).toBe(panel.input);
    expect(panel.input.placeholder).toBe('搜索内容…');
    expect([...panel.container.querySelectorAll('.scope-btn')].map((b) => [b.textContent, b.classList.contains('active')])).toEqual([
      ['当前文件夹', true],
      ['当前文档', false],
    ]);
    expect(['区分大小写', '全词匹配', '正则表达式'].map((label) => panel.option(label).checked)).toEqual([false, false, false]);
    expect([panel.button.textContent, panel.button.disabled]).toEqual(['搜索', true]);
    expect(panel.text('.tree-empty')).toBe('输入关键词开始搜索');
  });

  it('keeps the button disabled for a query of spaces, and Enter then clears the list, keeping the notice', async () => {
    const panel = mount();
    queueAnswer({ matches: [match('/w/a.md', 1, 'hit', 1, 4)], truncated: false, scanned_files: 1 });
    panel.type('hit');
    expect(panel.button.disabled).toBe(false);
    await panel.enter();
    expect(panel.groups()).toHaveLength(1);
    panel.type('   ');
    expect(panel.button.disabled).toBe(true);
    await panel.enter();
    expect(panel.groups()).toEqual([]);
    expect(panel.text('.tree-empty')).toBe('输入关键词开始搜索');
    expect(panel.text('.search-notice')).toBe('扫描 1 个文件，命中 1 处');
    expect(sent).toHaveLength(1);
  });

  it('closes on Escape in the input and on the close button', async () => {
    const panel = mount();
    fire(panel.input, key('Escape'));
    expect(useUiStore.getState().searchPanelOpen).toBe(false);
    useUiStore.setState({ searchPanelOpen: true });
    const close = panel.$<HTMLButtonElement>('.sidebar-header .icon-btn')!;
    expect([close.textContent, close.title]).toEqual(['✕', '关闭']);
    await panel.click(close);
    expect(useUiStore.getState().searchPanelOpen).toBe(false);
  });
});

describe('searching the folder', () => {
  it('asks the engine with the query as typed and the options, and lists the hits by file in order of first appearance', async () => {
    const panel = mount();
    queueAnswer({
      matches: [
        match('/w/notes/a.md', 2, 'say 😀 hello', 7, 12),
        match('/w/b.md', 1, 'hello', 1, 6),
        match('/w/notes/a.md', 5, 'hello again', 1, 6),
      ],
      truncated: false,
      scanned_files: 7,
    });
    await panel.click(panel.option('区分大小写'));
    await panel.click(panel.option('正则表达式'));
    panel.type(' hel+o ');
    await panel.click(panel.button);
    expect(sent).toEqual([
      { root: '/w', query: ' hel+o ', caseSensitive: true, wholeWord: false, useRegex: true, maxResults: 2000 },
    ]);
    expect(panel.text('.search-notice')).toBe('扫描 7 个文件，命中 3 处');
    // The emoji counts once for the engine and twice for the page: the mark still falls on "hello".
    expect(panel.groups()).toEqual([
      '▼ a.md 2 | /w/notes | 2:say 😀 [hello] | 5:[hello] again',
      '▼ b.md 1 | /w | 1:[hello]',
    ]);
    expect(panel.$('.search-group-path')!.title).toBe('/w/notes/a.md');
    expect(panel.$('.search-result-row')!.title).toBe('say 😀 hello');
  });

  it('says the list was cut, with the number of files scanned', async () => {
    const panel = mount();
    queueAnswer({ matches: [match('/w/a.md', 1, 'x', 1, 2)], truncated: true, scanned_files: 42 });
    panel.type('x');
    await panel.enter();
    expect(panel.text('.search-notice')).toBe('结果过多，已截断（扫描 42 个文件）');
  });

  it('without a workspace shows why and asks nothing', async () => {
    useFileStore.setState({ rootPath: null });
    const panel = mount();
    panel.type('x');
    await panel.enter();
    expect(panel.text('.search-error')).toBe('尚未打开文件夹，无法在文件夹中搜索');
    expect(panel.text('.tree-empty')).toBe('没有匹配结果');
    expect(sent).toEqual([]);
  });

  it('shows a failure as the engine wrote it, and empties the list', async () => {
    const panel = mount();
    queueAnswer({ matches: [match('/w/a.md', 1, 'a', 1, 2)], truncated: false, scanned_files: 1 });
    panel.type('a');
    await panel.enter();
    queueAnswer('无效的搜索表达式：missing closing parenthesis', 400);
    panel.type('a(');
    await panel.enter();
    expect(panel.text('.search-error')).toBe('无效的搜索表达式：missing closing parenthesis');
    expect(panel.text('.search-notice')).toBeNull();
    expect(panel.groups()).toEqual([]);
  });

  it('says when some line was too costly for the engine, so matches may be missing', async () => {
    const panel = mount();
    queueAnswer({ matches: [match('/w/a.md', 2, 'x', 1, 2)], truncated: false, scanned_files: 3, incomplete: true });
    panel.type('x');
    await panel.enter();
    expect(panel.text('.search-notice')).toBe('扫描 3 个文件，命中 1 处，部分行过于复杂，结果可能不完整');
    setLocale('en-US');
    queueAnswer({ matches: [], truncated: false, scanned_files: 3, incomplete: true });
    await panel.enter();
    expect(panel.text('.search-notice')).toBe('Scanned 3 files, 0 matches; some lines were too complex, results may be incomplete');
  });

  it('tells the engine to stop a search it gives up, when the panel closes or the query is cleared', async () => {
    const cases = [
      { name: 'closed', giveUp: (panel: ReturnType<typeof mount>) => panel.unmount() },
      {
        name: 'cleared',
        giveUp: async (panel: ReturnType<typeof mount>) => {
          panel.type('  ');
          await panel.enter();
        },
      },
    ];
    for (const { name, giveUp } of cases) {
      sent = [];
      const panel = mount();
      const answer = pendingAnswer();
      panel.type('slow');
      await panel.enter();
      await giveUp(panel);
      // An empty search reads nothing and supersedes the one still walking.
      expect(sent.map((args) => [args.root, args.query]), name).toEqual([
        ['/w', 'slow'],
        ['/w', ''],
      ]);
      await answer({ body: { matches: [match('/w/late.md', 1, 'slow', 1, 5)], truncated: true, scanned_files: 1 } });
      expect(panel.groups(), name).toEqual([]);
    }
    // A search that has answered is not stopped again.
    sent = [];
    const panel = mount();
    queueAnswer({ matches: [], truncated: false, scanned_files: 0 });
    panel.type('done');
    await panel.enter();
    panel.unmount();
    expect(sent.map((args) => args.query)).toEqual(['done']);
  });

  it('reads "searching" while the engine works; Enter starts another search, and the latest answer is the one shown', async () => {
    const panel = mount();
    const first = pendingAnswer();
    const second = pendingAnswer();
    panel.type('one');
    await panel.enter();
    expect([panel.button.textContent, panel.button.disabled]).toEqual(['搜索中…', true]);
    expect(panel.text('.tree-empty')).toBeNull();
    panel.type('two');
    await panel.enter();
    expect(sent.map((args) => args.query)).toEqual(['one', 'two']);
    await first({ body: { matches: [match('/w/one.md', 1, 'one', 1, 4)], truncated: false, scanned_files: 1 } });
    expect(panel.button.textContent).toBe('搜索中…');
    await second({ body: { matches: [match('/w/two.md', 1, 'two', 1, 4)], truncated: false, scanned_files: 1 } });
    expect([panel.button.textContent, panel.button.disabled]).toEqual(['搜索', false]);
    expect(panel.groups()).toEqual(['▼ two.md 1 | /w | 1:[two]']);
  });

  it('collapses a group from its header, and it stays collapsed through the next search', async () => {
    const panel = mount();
    const answer = { matches: [match('/w/a.md', 1, 'x', 1, 2), match('/w/b.md', 1, 'x', 1, 2)], truncated: false, scanned_files: 2 };
    queueAnswer(answer);
    panel.type('x');
    await panel.enter();
    await panel.click(panel.$('.search-group-header'));
    expect(panel.groups()).toEqual(['▶ a.md 1 | /w', '▼ b.md 1 | /w | 1:[x]']);
    queueAnswer(answer);
    await panel.enter();
    expect(panel.groups()).toEqual(['▶ a.md 1 | /w', '▼ b.md 1 | /w | 1:[x]']);
    await panel.click(panel.$('.search-group-header'));
    expect(panel.groups()[0]).toBe('▼ a.md 1 | /w | 1:[x]');
  });
});

describe('searching the document', () => {
  it('finds the text literally whatever the whole-word and expression boxes say, and shows no notice', async () => {
    act(() => void useTabStore.getState().newTab('draft.md', 'a.b axb\nA.B xa.by'));
    const panel = mount();
    await panel.click(panel.scope('当前文档'));
    await panel.click(panel.option('全词匹配'));
    await panel.click(panel.option('正则表达式'));
    panel.type('a.b');
    await panel.enter();
    expect(panel.groups()).toEqual(['▼ (当前文档) 3 | draft.md | 1:[a.b] axb | 2:[A.B] xa.by | 2:A.B x[a.b]y']);
    expect(panel.text('.search-notice')).toBeNull();
    await panel.click(panel.option('区分大小写'));
    await panel.enter();
    expect(panel.groups()).toEqual(['▼ (当前文档) 2 | draft.md | 1:[a.b] axb | 2:A.B x[a.b]y']);
    expect(sent).toEqual([]);
  });

  it('names the document group in the interface language, its path line the active tab', async () => {
    setLocale('en-US');
    act(() => void useTabStore.getState().newTab('草稿.md', 'word'));
    const panel = mount();
    await panel.click(panel.scope('Current document'));
    panel.type('word');
    await panel.enter();
    expect(panel.groups()).toEqual(['▼ (current document) 1 | 草稿.md | 1:[word]']);
  });

  it('finds nothing without an open document', async () => {
    const panel = mount();
    await panel.click(panel.scope('当前文档'));
    panel.type('x');
    await panel.enter();
    expect(panel.groups()).toEqual([]);
    expect(panel.text('.tree-empty')).toBe('没有匹配结果');
  });

  it('searches what is typed in the editor, and a click on a row selects the match', async () => {
    render(<Editor />);
    act(() => void useTabStore.getState().newTab('a.md', 'first\n'));
    const view = getActiveEditor()!;
    // Typed text reaches the store only after a pause; the search must not wait for it.
    act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: 'then 😀 target' } }));
    const panel = mount();
    await panel.click(panel.scope('当前文档'));
    panel.type('target');
    await panel.enter();
    expect(panel.groups()).toEqual(['▼ (当前文档) 1 | a.md | 2:then 😀 [target]']);
    await panel.click(panel.$('.search-result-row'));
    const { from, to } = view.state.selection.main;
    expect(view.state.sliceDoc(from, to)).toBe('target');
  });
});
