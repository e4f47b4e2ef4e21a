import { filterMarkdownPaths } from '../documents/paths';
import { useTabStore } from '../documents/tabStore';

/**
 * Opens files handed over from outside (command line, second launch, drop) in tabs: the Markdown and
 * text paths only, each started at once without waiting for the one before. Failures are logged by
 * the tab store.
 */
export function openPaths(paths: string[]): void {
  for (const path of filterMarkdownPaths(paths)) void useTabStore.getState().openPath(path);
}
