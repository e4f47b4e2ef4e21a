// Path helpers of the interface. Paths are kept exactly as they were given: no case folding and no
// separator rewriting, so two spellings of one file are two documents. "/" is the only separator;
// "\" is an ordinary character of a file name here.

/** The Markdown and text extensions the program opens, in the order the pickers list them. */
export const MD_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkdn', 'mkd', 'mdwn', 'mdtxt', 'mdtext', 'txt'] as const;

const MD_SET: ReadonlySet<string> = new Set(MD_EXTENSIONS);

const lastSeparator = (path: string) => path.lastIndexOf('/');

/** The last segment after "/"; the whole string when that segment is empty. */
export function baseName(path: string): string {
  const name = path.slice(lastSeparator(path) + 1);
  return name === '' ? path : name;
}

/** The text before the last "/"; the whole string when it has none. */
export function dirName(path: string): string {
  const at = lastSeparator(path);
  return at < 0 ? path : path.slice(0, at);
}

/** `name` inside `folder`, without a doubled separator. */
export function joinPath(folder: string, name: string): string {
  return folder.replace(/\/+$/, '') + '/' + name;
}

/** Whether the text after the name's last "." is one of the Markdown extensions, in any letter case. */
export function isMarkdownFile(name: string): boolean {
  const dot = name.lastIndexOf('.');
  return dot >= 0 && MD_SET.has(name.slice(dot + 1).toLowerCase());
}

/**
 * The Markdown paths of `paths`, in order; a path repeating an earlier kept one apart from letter case is
 * dropped (the same file handed over twice by a second launch or a drop).
 */
export function filterMarkdownPaths(paths: readonly unknown[]): string[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const entry of paths) {
    if (typeof entry !== 'string' || entry === '' || !isMarkdownFile(entry)) continue;
    const key = entry.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(entry);
  }
  return kept;
}
