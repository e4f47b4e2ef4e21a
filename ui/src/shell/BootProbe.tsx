import { useEffect, useState } from 'react';
import { appVersion, listen, startupFile } from '../bridge';

const NONE = '—';

/** The first view: proves that calls reach the native side and that its events reach the page. */
export function BootProbe() {
  const [version, setVersion] = useState<string | null>(null);
  const [startup, setStartup] = useState<string | null>(null);
  const [openedPaths, setOpenedPaths] = useState<string[]>([]);

  useEffect(() => {
    let mounted = true;
    // Listen before asking for the start-up file, so a hand-over that arrives meanwhile is not lost.
    const unlisten = listen('open-file', (path) => setOpenedPaths((paths) => [...paths, path]));
    appVersion().then(
      (value) => mounted && setVersion(value),
      (error: unknown) => console.warn('[boot] app_version failed:', error),
    );
    startupFile().then(
      (path) => mounted && setStartup(path),
      (error: unknown) => console.warn('[startupFile] startup_file failed:', error),
    );
    return () => {
      mounted = false;
      unlisten();
    };
  }, []);

  return (
    <main className="app">
      <h1>Zuvra Markdown 全能编辑器</h1>
      <dl className="boot-facts">
        <dt>版本</dt>
        <dd className="app-version">{version ?? NONE}</dd>
        <dt>启动文件</dt>
        <dd className="startup-file">{startup ?? NONE}</dd>
      </dl>
      <ul className="open-file-list">
        {openedPaths.map((path, index) => (
          <li key={index} className="open-file-path">
            {path}
          </li>
        ))}
      </ul>
    </main>
  );
}
