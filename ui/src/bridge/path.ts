// Typed calls of the path family, with POSIX rules: "/" is the only separator, and a path is
// absolute when it begins with "/".
import { invoke } from './transport';

/** The program's own folders, and the user's home. */
export type BaseFolder = 'appConfig' | 'appData' | 'appLocalData' | 'appCache' | 'appLog' | 'resource' | 'home';

/** The base folder's path, or `path` below it (joined and normalised). */
export const resolveDirectory = (directory: BaseFolder, path?: string) =>
  invoke<string>('path|resolve_directory', { directory, path: path ?? null });

/** The non-empty parts joined with "/" and normalised; no parts give ".". */
export const join = (...paths: string[]) => invoke<string>('path|join', { paths });

/** Everything before the last component: "/a/b" gives "/a", "/a" gives "/", "a" gives ".". */
export const dirname = (path: string) => invoke<string>('path|dirname', { path });

/** The last component, without `ext` when it ends with it. */
export const basename = (path: string, ext?: string) => invoke<string>('path|basename', { path, ext: ext ?? null });

/** The last component's text from its last "." (".md"); "" for ".bashrc" or a name without one. */
export const extname = (path: string) => invoke<string>('path|extname', { path });

/** "." and empty components dropped, ".." resolved, no trailing "/"; "" gives ".". */
export const normalize = (path: string) => invoke<string>('path|normalize', { path });

export const isAbsolute = (path: string) => invoke<boolean>('path|is_absolute', { path });
