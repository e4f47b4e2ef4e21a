import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  closeBrackets,
  CompletionContext,
  insertBracket,
  type Completion,
  type CompletionResult,
} from '@codemirror/autocomplete';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { EditorState, type Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { useTabStore } from '../documents/tabStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../settings';
import {
  clearDirCache,
  DIR_CACHE_TTL_MS,
  docLinkCompletion,
  emojiCompletion,
  imagePathCompletion,
  listDirCached,
  markdownCompletions,
} from './completion';
import { EMOJI_SHORTCODES } from './completionEmoji';

// The folder listings come from a real folder on disk: the file family's read_dir is answered from it.
let root: string;
const readDirCalls: string[] = [];

function readDir(args: Record<string, unknown>): unknown {
  const path = args.path as string;
  readDirCalls.push(path);
  try {
    return readdirSync(path, { withFileTypes: true }).map((entry) => ({
      name: entry.name,
      isDirectory: entry.isDirectory(),
      isFile: entry.isFile(),
      isSymlink: entry.isSymbolicLink(),
    }));
  } catch (error) {
    throw `failed to read ${path}: ${String(error)}`;
  }
}

function touch(...names: string[]): void {
  for (const name of names) {
    const path = join(root, name);
    if (name.endsWith('/')) mkdirSync(path, { recursive: true });
    else writeFileSync(path, '');
  }
}

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'completion-'));
  touch(
    'notes.md', 'Guide.MARKDOWN', 'cover.png', 'Photo.JPG', 'vector.svg', 'icon.ico', 'data.txt', 'script.js',
    '.hidden.png', 'images/', 'images/a.gif', 'images/b.md', 'my docs/', 'my docs/inner.md', 'node_modules/',
    'Zeta folder/',
  );
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

afterAll(() => rmSync(root, { recursive: true, force: true }));

beforeEach(() => {
  clearDirCache();
  readDirCalls.length = 0;
  stubCommands({ 'fs|read_dir': readDir });
  useTabStore.setState({ tabs: [], activeId: null });
  useTabStore.getState().newTab('doc.md', '', join(root, 'doc.md'));
});

afterEach(() => {
  useSettingsStore.setState(DEFAULT_SETTINGS);
  vi.useRealTimers();
});

/** The context at "|" in `doc` (the marker removed), in a Markdown state. */
function contextAt(doc: string, explicit = false): CompletionContext {
  const pos = doc.indexOf('|');
  const state = EditorState.create({
    doc: doc.slice(0, pos) + doc.slice(pos + 1),
    selection: { anchor: pos },
    extensions: [markdown({ base: markdownLanguage, codeLanguages: [] }), markdownCompletions()],
  });
  return new CompletionContext(state, pos, explicit);
}

/** What the list shows, in the order it shows it (the library ranks by match, then by boost). */
const labels = (result: CompletionResult | null) =>
  result?.options.map((option) => option.displayLabel ?? option.label) ?? null;

describe('emojiCompletion', () => {
  it('holds the 85 short codes, twelve of them with the variation selector', () => {
    expect(EMOJI_SHORTCODES).toHaveLength(85);
    expect(new Set(EMOJI_SHORTCODES.map(([code]) => code)).size).toBe(85);
    expect(EMOJI_SHORTCODES.filter(([, emoji]) => emoji.endsWith('\uFE0F')).map(([code]) => code)).toEqual([
      'heart', 'warning', 'gear', 'cloud', 'sun', 'rain', 'snow', 'plane', 'recycle', 'info', 'arrow_right', 'arrow_left',
    ]);
  });

  it.each([
    ['at the start of a line', ':sm|', [':smile:']],
    ['in upper case', ':SM|', [':smile:']],
    ['in table order', 'x :s|', [':smile:', ':sweat:', ':sob:', ':sleepy:', ':star:', ':sparkles:', ':sun:', ':snow:', ':star2:']],
    ['after a full-width parenthesis', '（:fi|', [':fire:', ':file:']],
    ['after a Chinese comma', '好，:ta|', [':tada:']],
    ['after a digit-only code', ':10|', [':100:']],
    ['a bare colon', ':|', null],
    ['after a letter', 'a:sm|', null],
    ['after a full stop', 'end.:sm|', null],
    ['a name of 21 characters', ':abcdefghijklmnopqrstu|', null],
    ['no code starts so', ':qq|', null],
  ])('%s', (_, doc, expected) => {
    expect(labels(emojiCompletion(contextAt(doc)))).toEqual(expected);
  });

  it('offers the emoji as detail and replaces colon and code with it', () => {
    const context = contextAt('a :smi|');
    const result = emojiCompletion(context)!;
    expect(result.from).toBe(2);
    expect(result.options[0]).toMatchObject({ label: ':smile:', detail: '😄', type: 'text', apply: '😄' });
    expect(result.validFor).toBeInstanceOf(RegExp);
  });
});

/** Runs the completion source that the editor asks, as the library would. */
async function complete(doc: string): Promise<CompletionResult | null> {
  const context = contextAt(doc);
  const source = context.state.languageDataAt<(c: CompletionContext) => Promise<CompletionResult | null>>(
    'autocomplete',
    context.pos,
  );
  for (const candidate of source) {
    const result = await candidate(context);
    if (result && result.options.some((option) => option.type !== 'type')) return result;
  }
  return null;
}

describe('path completion', () => {
  it.each([
    ['an image target lists folders first, then images', '![](|', ['images/', 'my docs/', 'Zeta folder/', 'cover.png', 'icon.ico', 'Photo.JPG', 'vector.svg']],
    ['a link target lists folders first, then documents', 'see [x](|', ['images/', 'my docs/', 'Zeta folder/', 'Guide.MARKDOWN', 'notes.md']],
    ['the typed segment narrows, in any case', '![alt](p|', ['Photo.JPG']],
    ['a sub-folder lists its entries', '![](images/|', ['a.gif']],
    ['a sub-folder whose name holds a space', '[a](my%20docs/|', ['inner.md']],
    ['a link at the start of a line', '[a](n|', ['notes.md']],
    ['nothing matches', '![](zz|', null],
    ['a folder that does not exist', '![](missing/|', null],
    ['whitespace ends the target', '![](a b|', null],
    ['outside a link target', 'just text|', null],
  ])('%s', async (_, doc, expected) => {
    expect(labels(await complete(doc))).toEqual(expected);
  });

  it('gives folders a trailing "/" with spaces written as %20', async () => {
    const result = (await imagePathCompletion(contextAt('![](m|')))!;
    expect(result.from).toBe(4);
    expect(result.options).toEqual([
      { label: 'my%20docs/', displayLabel: 'my docs/', type: 'namespace', apply: expect.any(Function), boost: 99 },
    ]);
  });

  it('inserts the typed folder part before the name', async () => {
    const result = (await docLinkCompletion(contextAt('[b](images/|')))!;
    expect(result.from).toBe(4);
    expect(result.options[0]).toMatchObject({ label: 'images/b.md', displayLabel: 'b.md', type: 'file' });
  });

  it('stays valid while the typed text stays in the same folder', async () => {
    const result = (await imagePathCompletion(contextAt('![](images/|')))!;
    const validFor = result.validFor as (text: string) => boolean;
    expect(['images/', 'images/a', 'images/a.g'].map(validFor)).toEqual([true, true, true]);
    expect(['images/a/', 'images/a)', 'images/a b', 'other/'].map(validFor)).toEqual([false, false, false, false]);
  });

  it('opens nothing for an untitled document', async () => {
    useTabStore.getState().newTab('untitled.md', '');
    expect(await complete('![](|')).toBeNull();
  });

  it('opens nothing without any tab', async () => {
    useTabStore.setState({ tabs: [], activeId: null });
    expect(await complete('[a](|')).toBeNull();
  });

  it('opens no emoji or path completion with the setting off, but still completes tags', async () => {
    useSettingsStore.setState({ autoComplete: false });
    expect(await complete(':sm|')).toBeNull();
    expect(await complete('![](|')).toBeNull();
    const context = contextAt('<di|');
    const sources = context.state.languageDataAt<(c: CompletionContext) => unknown>('autocomplete', context.pos);
    const results = (await Promise.all(sources.map((source) => source(context)))) as (CompletionResult | null)[];
    expect(results.filter((result) => result !== null).map(labels)).toEqual([expect.arrayContaining(['<div'])]);
  });
});

describe('accepting a file', () => {
  /** A view over `doc` with bracket closing; "|" marks the cursor. */
  function viewOf(doc: string): EditorView {
    const pos = doc.indexOf('|');
    return new EditorView({
      parent: document.body,
      state: EditorState.create({
        doc: doc.slice(0, pos) + doc.slice(pos + 1),
        selection: { anchor: pos },
        extensions: [closeBrackets(), markdown({ base: markdownLanguage, codeLanguages: [] })],
      }),
    });
  }

  async function accept(view: EditorView, label: string): Promise<string> {
    const pos = view.state.selection.main.head;
    const result = (await imagePathCompletion(new CompletionContext(view.state, pos, false)))!;
    const option = result.options.find((candidate) => (candidate.displayLabel ?? candidate.label) === label) as Completion;
    if (typeof option.apply === 'function') option.apply(view, option, result.from, pos);
    else view.dispatch({ changes: { from: result.from, to: pos, insert: option.apply ?? option.label } });
    const text = view.state.doc.toString();
    const head = view.state.selection.main.head;
    view.destroy();
    return `${text.slice(0, head)}|${text.slice(head)}`;
  }

  it('after bracket closing leaves exactly one ")"', async () => {
    const view = viewOf('![]|');
    view.dispatch(insertBracket(view.state, '(') as Transaction);
    expect(view.state.doc.toString()).toBe('![]()');
    expect(await accept(view, 'cover.png')).toBe('![](cover.png)|');
  });

  it.each([
    ['closes the target when nothing follows', '![](co| and on', '![](cover.png)| and on'],
    ['takes over the ")" of an existing target', '![](co|) and on', '![](cover.png)| and on'],
  ])('%s', async (_, doc, after) => {
    expect(await accept(viewOf(doc), 'cover.png')).toBe(after);
  });

  it('keeps the typed folder part and leaves a folder open', async () => {
    expect(await accept(viewOf('![](ima|)'), 'images/')).toBe('![](images/|)');
    expect(await accept(viewOf('![](m|)'), 'my docs/')).toBe('![](my%20docs/|)');
    expect(await accept(viewOf('![](images/|)'), 'a.gif')).toBe('![](images/a.gif)|');
  });
});

describe('listDirCached', () => {
  it('reads a folder once within 10 s, then again', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    await listDirCached(root);
    touch('later.png');
    expect((await listDirCached(root)).some((entry) => entry.name === 'later.png')).toBe(false);
    vi.setSystemTime(Date.now() + DIR_CACHE_TTL_MS);
    expect((await listDirCached(root)).some((entry) => entry.name === 'later.png')).toBe(true);
    expect(readDirCalls).toEqual([root, root]);
    rmSync(join(root, 'later.png'));
  });

  it('shows a new file at once after the cache is cleared', async () => {
    await listDirCached(root);
    touch('pasted.png');
    clearDirCache();
    expect((await listDirCached(root)).some((entry) => entry.name === 'pasted.png')).toBe(true);
    rmSync(join(root, 'pasted.png'));
  });

  it('answers nothing for an unreadable folder and keeps no entry', async () => {
    expect(await listDirCached(join(root, 'nope'))).toEqual([]);
    expect(await listDirCached(join(root, 'nope'))).toEqual([]);
    expect(readDirCalls).toHaveLength(2);
  });

  it('keeps an empty folder as an empty listing', async () => {
    touch('empty/');
    expect(await listDirCached(join(root, 'empty'))).toEqual([]);
    expect(await listDirCached(join(root, 'empty'))).toEqual([]);
    expect(readDirCalls).toHaveLength(1);
  });
});
