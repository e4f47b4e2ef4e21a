// Folder search: the panel, and the searches it runs.
export { escapeRegExp } from './escapeRegExp';
export { findInDocument } from './findInDocument';
export { highlightMatch } from './highlightMatch';
export { jumpToHit } from './jumpToHit';
export type { SearchHit } from './searchHit';
export { searchInFolder } from './searchInFolder';
export { SearchPanel } from './SearchPanel';
