import { beforeEach, expect, it } from 'vitest';
import type { CloudDoc } from '../bridge';
import {
  cloudDirOf,
  cloudDocGroups,
  cloudPanelRows,
  isEmptyCloudDir,
  loadCloudDirs,
  loadCloudOrder,
  quotaFillPercent,
  saveCloudDirs,
  saveCloudOrder,
} from './CloudDocsPanelModel';

const doc = (rel_path: string, title = rel_path.replace(/^.*\//, '').replace(/\.md$/, '')): CloudDoc => ({
  doc_key: 'k:' + rel_path,
  rel_path,
  title,
  content_sha: '',
});

beforeEach(() => localStorage.clear());

it.each([
  ['a.md', ''],
  ['notes/a.md', 'notes'],
  ['notes//deep\\a.md', 'notes/deep'],
  ['/a.md', ''],
  ['/x/a.md', '/x'],
  ['a/b/c.md', 'a/b'],
  ['a/b/', 'a/b'],
  ['/', ''],
  ['a\\b.md', 'a'],
])('the folder of %s is "%s"', (path, dir) => expect(cloudDirOf(path)).toBe(dir));

it.each([
  ['missing', null, []],
  ['unreadable JSON', '[oops', []],
  ['not an array', '{"a":1}', []],
  ['mixed elements', '["工作", 3, null, "笔记"]', ['工作', '笔记']],
])('stored folders, %s', (_what, stored, dirs) => {
  if (stored !== null) localStorage.setItem('zuvra.cloudDirs', stored);
  expect(loadCloudDirs()).toEqual(dirs);
});

it('folders are stored without repeats; an order write keeps the other folders and ignores a bad stored value', () => {
  saveCloudDirs(['a', 'b', 'a']);
  expect(localStorage.getItem('zuvra.cloudDirs')).toBe('["a","b"]');
  saveCloudOrder('', ['k1']);
  saveCloudOrder('x', ['k2', 'k3']);
  expect(JSON.parse(localStorage.getItem('zuvra.cloudOrder')!)).toEqual({ '': ['k1'], x: ['k2', 'k3'] });
  localStorage.setItem('zuvra.cloudOrder', 'not json');
  expect(() => saveCloudOrder('x', ['k9'])).not.toThrow();
  expect(loadCloudOrder('x')).toEqual([]);
});

it('groups by folder: root first, the rest in Chinese (pinyin) collation, stored empty folders shown, stored order first', () => {
  const docs = [doc('项目/b.md'), doc('a.md'), doc('工作/c.md'), doc('项目/d.md'), doc('项目/e.md')];
  saveCloudOrder('项目', ['k:项目/e.md', 'k:gone']);
  const groups = cloudDocGroups(docs, ['笔记', '工作'], '');
  expect(groups.map((g) => [g.dir, g.docs.map((d) => d.rel_path)])).toEqual([
    ['', ['a.md']],
    ['笔记', []],
    ['工作', ['工作/c.md']],
    ['项目', ['项目/e.md', '项目/b.md', '项目/d.md']],
  ]);
});

it('a filter matches title or path in any case; stored folders stay, folders known only from documents go', () => {
  const docs = [doc('Notes/Plan.md'), doc('other/x.md', 'Budget')];
  expect(cloudDocGroups(docs, ['empty'], ' plan ').map((g) => [g.dir, g.docs.length])).toEqual([
    ['empty', 0],
    ['Notes', 1],
  ]);
  expect(cloudDocGroups(docs, ['empty'], 'budget').map((g) => g.dir)).toEqual(['empty', 'other']);
});

it('the lines of any range are those of the groups laid out one after another, empty folders included', () => {
  const groups = cloudDocGroups([doc('a.md'), doc('b.md'), doc('x/c.md'), doc('z/d.md'), doc('z/e.md')], ['empty'], '');
  const all = groups.flatMap(({ dir, docs }) => [
    { kind: 'dir', dir, count: docs.length },
    ...docs.map((one) => ({ kind: 'doc', dir, doc: one })),
  ]);
  const rows = cloudPanelRows(groups);
  expect(rows.count).toBe(9);
  for (let first = -1; first <= all.length + 1; first++) {
    for (let last = first; last <= all.length + 2; last++) expect(rows.slice(first, last)).toEqual(all.slice(Math.max(0, first), Math.max(0, last)));
  }
  expect(cloudPanelRows([]).slice(0, 10)).toEqual([]);
});

it('a folder may be deleted only when stored and holding no document, sub-folders included', () => {
  const docs = [doc('a/b/c.md')];
  expect(isEmptyCloudDir('a', ['a', 'x'], docs)).toBe(false);
  expect(isEmptyCloudDir('x', ['a', 'x'], docs)).toBe(true);
  expect(isEmptyCloudDir('a/b', ['x'], docs)).toBe(false);
});

it.each([
  [0, 100, 0],
  [1, 200, 1],
  [50, 100, 50],
  [250, 100, 100],
])('quota bar of %i / %i is %i %', (used, limit, width) => expect(quotaFillPercent(used, limit)).toBe(width));
