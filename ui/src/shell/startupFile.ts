import { listen, startupFile } from '../bridge';

/** Hand-overs kept while nothing takes them yet; a burst beyond this many drops the oldest. */
const HELD_AT_MOST = 64;

let open: ((paths: string[]) => void) | null = null;
const held: string[] = [];

// Listening starts when this module loads, before the first render: a second launch may pass on its
// file while the page is still starting, before any set-up effect runs, and that file is kept for it.
listen('open-file', (path) => {
  if (!path) return;
  if (open) {
    open([path]);
    return;
  }
  held.push(path);
  if (held.length > HELD_AT_MOST) held.shift();
});

/**
 * Hands files given from outside to `open`: those a second launch passed on before this was called,
 * then the file named on the command line, then every later hand-over (`open-file`). Resolves the
 * clean-up, after which hand-overs are held again for the next call.
 */
export async function initStartupFile(opener: (paths: string[]) => void): Promise<() => void> {
  open = opener;
  for (const path of held.splice(0)) opener([path]);
  try {
    const path = await startupFile();
    if (path) opener([path]);
  } catch (error) {
    console.warn('[startupFile] 未启用命令行文件打开', error);
  }
  return () => {
    if (open === opener) open = null;
  };
}
