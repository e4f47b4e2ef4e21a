/**
 * Opens files handed over from outside (command line, second launch, drop) in tabs.
 *
 * Marked place for the tab store (documents issue): keep the Markdown and text paths with
 * `filterMarkdownPaths`, then start `openPath` for each, in list order, without awaiting one before
 * the next. Until the tab store exists there is nothing to open them into, and the paths are dropped.
 */
export function openPaths(paths: string[]): void {
  void paths;
}
