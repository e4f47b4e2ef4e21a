import { Text } from '@codemirror/state';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshRoot } from '../documents/fileOpsTestDisk';
import { useTabStore } from '../documents/tabStore';
import { Editor, getActiveEditor } from '../editor';
import { render } from '../shell/testing';
import { hitRange, jumpToHit } from './jumpToHit';
import type { SearchHit } from './searchHit';

vi.mock('../bridge', async () => (await import('../documents/fileOpsTestDisk')).diskBridge);

// jsdom lays nothing out; the editor measures its selection through ranges all the same.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;

const hit = (path: string, line: number, lineText: string, matchStart: number, matchEnd: number): SearchHit => ({
  path,
  line,
  column: matchStart,
  lineText,
  matchStart,
  matchEnd,
});

describe('hitRange', () => {
  const doc = Text.of(['first line', 'second line', 'end']);
  const text = (range: { from: number; to: number } | null) => (range ? doc.sliceString(range.from, range.to) : null);

  it.each([
    ['the match on its line', hit('', 2, 'second line', 8, 12), 'line'],
    ['an end past the line end stops at it', hit('', 1, 'first line', 7, 40), 'line'],
    ['a line past the end is the last line', hit('', 9, 'end', 1, 4), 'end'],
    ['a line below 1 is the first line', hit('', 0, 'first', 1, 6), 'first'],
    ['a start past the line end selects nothing', hit('', 3, 'end of it', 5, 7), null],
    ['an empty match selects nothing', hit('', 1, 'first', 3, 3), null],
    // The editor shows a file without its byte-order mark; the engine keeps it on line 1.
    ['a byte-order mark the editor does not show', hit('/a.md', 1, '\uFEFFfirst line', 8, 12), 'line'],
  ])('%s', (_, given, expected) => {
    expect(text(hitRange(doc, given))).toBe(expected);
  });

  it('a byte-order mark that is part of the editor line counts as written', () => {
    const marked = Text.of(['\uFEFFab']);
    const { from, to } = hitRange(marked, hit('', 1, '\uFEFFab', 2, 3))!;
    expect(marked.sliceString(from, to)).toBe('a');
  });
});

describe('jumpToHit', () => {
  let root = '';
  beforeEach(() => {
    root = freshRoot();
    useTabStore.setState({ tabs: [], activeId: null });
  });

  const selected = () => {
    const view = getActiveEditor()!;
    const { from, to } = view.state.selection.main;
    return view.state.sliceDoc(from, to);
  };

  it('selects a hit of the shown document at once', async () => {
    render(<Editor />);
    act(() => void useTabStore.getState().newTab('a.md', 'one\ntwo 😀 two\nthree'));
    await act(() => jumpToHit(hit('', 2, 'two 😀 two', 8, 11)));
    expect(selected()).toBe('two');
    expect(getActiveEditor()!.state.selection.main.head).toBe(4 + 10);
  });

  it('opens the file of a hit elsewhere, then selects its match', async () => {
    const other = join(root, 'other.md');
    writeFileSync(other, 'alpha\nbeta gamma\n');
    render(<Editor />);
    act(() => void useTabStore.getState().newTab('a.md', 'unrelated'));
    await act(() => jumpToHit(hit(other, 2, 'beta gamma', 6, 11)));
    expect(useTabStore.getState().activeTab()?.path).toBe(other);
    expect(selected()).toBe('gamma');
  });

  it('leaves everything as it was when the file cannot be opened', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<Editor />);
    act(() => void useTabStore.getState().newTab('a.md', 'stay'));
    const before = useTabStore.getState();
    await act(() => jumpToHit(hit(join(root, 'gone.md'), 1, 'x', 1, 2)));
    expect(useTabStore.getState().tabs).toBe(before.tabs);
    expect(useTabStore.getState().activeId).toBe(before.activeId);
  });

  it('does nothing without a live editor', async () => {
    useTabStore.getState().newTab('a.md', 'text');
    await expect(jumpToHit(hit('', 1, 'text', 1, 3))).resolves.toBeUndefined();
  });
});
