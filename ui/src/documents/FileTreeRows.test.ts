// Which rows the tree shows, with and without a filter, and which of them are drawn.
import { describe, expect, it } from 'vitest';
import type { FileNode } from '.';
import { rowWindow, visibleRows } from './FileTreeRows';

const file = (path: string): FileNode => ({ name: path.split('/').pop()!, path, isDir: false });
const dir = (path: string, children: FileNode[] = []): FileNode => ({ name: path.split('/').pop()!, path, isDir: true, children });

const tree = [
  dir('/w/docs', [dir('/w/docs/deep', [file('/w/docs/deep/Plan.md')]), file('/w/docs/plan-b.md')]),
  dir('/w/never-opened'),
  file('/w/readme.md'),
];

const shown = (expanded: Record<string, boolean>, filter: string) =>
  visibleRows(tree, expanded, filter).map((row) => `${row.depth}:${row.node.name}`);

describe('visible rows', () => {
  it.each([
    ['closed folders hide their children', {}, '', ['0:docs', '0:never-opened', '0:readme.md']],
    ['open folders show them indented', { '/w/docs': true }, '', ['0:docs', '1:deep', '1:plan-b.md', '0:never-opened', '0:readme.md']],
    [
      'a child of a closed folder stays hidden though its own folder is open',
      { '/w/docs/deep': true },
      '',
      ['0:docs', '0:never-opened', '0:readme.md'],
    ],
    ['a filter lists loaded matches flat, in any letter case, depth first', {}, '  PLAN ', ['0:Plan.md', '0:plan-b.md']],
    ['an open folder among the matches shows its loaded children', { '/w/docs/deep': true }, 'deep', ['0:deep', '1:Plan.md']],
    ['nothing matched', {}, 'zzz', []],
  ])('%s', (_, expanded, filter, rows) => {
    expect(shown(expanded, filter)).toEqual(rows);
  });
});

describe('rows drawn', () => {
  it.each([
    [10_000, 0, 560, [0, 30]],
    [10_000, 28 * 5000, 560, [4990, 5030]],
    [15, 0, 560, [0, 15]],
    [0, 0, 560, [0, 0]],
  ])('%i rows scrolled to %i px in %i px', (count, top, height, range) => {
    expect(rowWindow(count, top, height)).toEqual(range);
  });
});
