// The path bar's segments and what a click on one does to the tree.
import { beforeEach, describe, expect, it } from 'vitest';
import { useFileStore, useTabStore } from '../documents';
import { Breadcrumb, breadcrumbSegments } from './Breadcrumb';
import { render } from './testing';

describe('segments', () => {
  it.each([
    ['an untitled document', null, null, '', [['未保存的文档', null]]],
    [
      'a document inside the workspace',
      '/work/notes/a.md',
      '/work',
      'work',
      [['work', '/work'], ['notes', '/work/notes'], ['a.md', '/work/notes/a.md']],
    ],
    ['a root without a name', '/work/a.md', '/work/', '', [['工作区', '/work'], ['a.md', '/work/a.md']]],
    ['no folder open', '/docs/a.md', null, '', [['docs', '/docs'], ['a.md', '/docs/a.md']]],
    [
      'a folder whose name only begins like the root',
      '/work2/a.md',
      '/work',
      'work',
      [['work2', '/work2'], ['a.md', '/work2/a.md']],
    ],
    ['letter case counts', '/Work/a.md', '/work', 'work', [['Work', '/Work'], ['a.md', '/Work/a.md']]],
  ])('%s', (_, path, root, rootName, expected) => {
    expect(breadcrumbSegments(path, root, rootName).map((s) => [s.label, s.path])).toEqual(expected);
  });
});

describe('the view', () => {
  beforeEach(() => {
    useFileStore.setState({ rootPath: '/work', rootName: 'work', tree: [], expanded: { '/work': true }, selectedPath: null });
    useTabStore.setState({
      tabs: [{ id: 't', path: '/work/notes/a.md', name: 'a.md', content: '', dirty: true }],
      activeId: 't',
    });
  });

  it('a folder segment selects and expands it, and a second click does not collapse it', () => {
    const { container } = render(<Breadcrumb />);
    const buttons = [...container.querySelectorAll('button')].map((b) => b.textContent);
    expect(buttons).toEqual(['work', 'notes']);
    const notes = container.querySelectorAll('button')[1]!;
    notes.click();
    notes.click();
    expect(useFileStore.getState().selectedPath).toBe('/work/notes');
    expect(useFileStore.getState().expanded['/work/notes']).toBe(true);
    expect(container.querySelector('.breadcrumb-current')?.textContent).toBe('a.md');
    expect(container.querySelector('.breadcrumb-dirty')).not.toBeNull();
  });

  it('shows nothing without an active tab', () => {
    useTabStore.setState({ tabs: [], activeId: null });
    expect(render(<Breadcrumb />).container.innerHTML).toBe('');
  });
});
