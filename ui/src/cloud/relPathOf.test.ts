import { expect, it } from 'vitest';
import { relPathOf } from './relPathOf';

it.each([
  ['/home/u/notes', '/home/u/notes/a.md', 'a.md'],
  ['/home/u/notes', '/home/u/notes/Sub/A.md', 'Sub/A.md'],
  ['/home/u/notes/', '/home/u/notes/Sub/A.md', 'Sub/A.md'],
  ['/home/u/notes//', '/home/u/notes/a.md/', 'a.md'],
  ['/', '/home/a.md', 'home/a.md'],
  // Names compare exactly: another letter case is another folder.
  ['/home/u/Notes', '/home/u/notes/a.md', null],
  ['/home/u/notes', '/home/u/Notes/a.md', null],
  // A folder whose name merely begins like the root is not inside it.
  ['/home/u/notes', '/home/u/notes2/a.md', null],
  ['/home/u/notes', '/home/u/notes', null],
  ['/home/u/notes', '/home/u/notes/', null],
  ['/home/u/notes', '/home/u', null],
  // "\" is part of a name, never a separator.
  ['/home/u/notes', '/home/u/notes\\a.md', null],
  ['/home/u/notes', '/home/u/notes/a\\b.md', 'a\\b.md'],
])('relPathOf(%j, %j) is %j', (root, path, expected) => {
  expect(relPathOf(root, path)).toBe(expected);
});
