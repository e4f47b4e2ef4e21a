// Where a file sits inside the workspace folder, as the cloud store names documents.

const withoutTrailingSlashes = (path: string) => path.replace(/\/+$/, '');

/**
 * The path of `path` relative to the folder `root`, with "/" separators, or null when it is not
 * inside it (the folder itself is not inside it). Trailing "/" are ignored; the comparison is
 * exact, letter case included, as the file system compares names: "/home/u/notes/a.md" is not
 * inside "/home/u/Notes". "\" is an ordinary character of a name.
 */
export function relPathOf(root: string, path: string): string | null {
  const folder = withoutTrailingSlashes(root);
  const file = withoutTrailingSlashes(path);
  const prefix = folder + '/';
  return file.startsWith(prefix) ? file.slice(prefix.length) : null;
}
