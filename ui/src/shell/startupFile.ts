import { listen, startupFile } from '../bridge';

/**
 * Hands files given from outside to `open`: every file a second launch passes on (`open-file`), and
 * the file named on the command line. The listener is registered before the command line is asked
 * for, so a hand-over that arrives during start-up is not lost. Resolves the clean-up.
 */
export async function initStartupFile(open: (paths: string[]) => void): Promise<() => void> {
  let unlisten = () => {};
  try {
    unlisten = listen('open-file', (path) => {
      if (path) open([path]);
    });
  } catch (error) {
    console.warn('[startupFile] 未启用 open-file 事件监听', error);
  }
  try {
    const path = await startupFile();
    if (path) open([path]);
  } catch (error) {
    console.warn('[startupFile] 未启用命令行文件打开', error);
  }
  return unlisten;
}
