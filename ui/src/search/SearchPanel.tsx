// The sidebar's search: the open folder through the native engine, or the active document in the page;
// the hits grouped by file, each row a jump to its match.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { errorMessage } from '../bridge/errors';
import { baseName, dirName } from '../documents/paths';
import { useFileStore } from '../documents/fileStore';
import { flushPendingText, useTabStore } from '../documents/tabStore';
import { translate, type MessageValues } from '../i18n';
import { useUiStore } from '../state/uiStore';
import { findInDocument } from './findInDocument';
import { highlightMatch } from './highlightMatch';
import { jumpToHit } from './jumpToHit';
import type { SearchHit } from './searchHit';
import { cancelFolderSearch, searchInFolder } from './searchInFolder';
import './SearchPanel.css';

/** The most matches one folder search asks the engine for. */
export const FOLDER_HIT_LIMIT = 2000;

type Scope = 'folder' | 'document';

/** A text to show: a source text translated at display time (so it follows the language), or one shown as it is. */
type Message = { source: string; values?: MessageValues } | { raw: string };

const show = (message: Message) => ('raw' in message ? message.raw : translate(message.source, message.values));

interface Group {
  /** The hits' path; empty for the active document. */
  key: string;
  hits: SearchHit[];
}

/** The hits by path, in the order each path first appears. */
function groupHits(hits: SearchHit[]): Group[] {
  const groups = new Map<string, Group>();
  for (const hit of hits) {
    const group = groups.get(hit.path);
    if (group) group.hits.push(hit);
    else groups.set(hit.path, { key: hit.path, hits: [hit] });
  }
  return [...groups.values()];
}

const OPTIONS = [
  ['caseSensitive', '区分大小写'],
  ['wholeWord', '全词匹配'],
  ['useRegex', '正则表达式'],
] as const;

type OptionName = (typeof OPTIONS)[number][0];

export function SearchPanel() {
  const [scope, setScope] = useState<Scope>('folder');
  const [query, setQuery] = useState('');
  const [options, setOptions] = useState<Record<OptionName, boolean>>({
    caseSensitive: false,
    wholeWord: false,
    useRegex: false,
  });
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<Message | null>(null);
  const [notice, setNotice] = useState<Message | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  // Name and path alone: the panel need not draw its rows again whenever the document's text changes.
  const activeName = useTabStore((s) => s.tabs.find((tab) => tab.id === s.activeId)?.name ?? '');
  const activePath = useTabStore((s) => s.tabs.find((tab) => tab.id === s.activeId)?.path ?? null);

  const input = useRef<HTMLInputElement>(null);
  // Each search takes the next number; only the latest one's answer is shown, and it alone ends busy.
  const latest = useRef(0);
  // The folder of the native search still walking, if any: given up, it is told to stop.
  const walking = useRef<string | null>(null);

  /** Gives up the search still running: its answer is dropped and the native walk stops. */
  function abandonSearch() {
    latest.current += 1;
    if (walking.current !== null) cancelFolderSearch(walking.current);
    walking.current = null;
  }

  useEffect(() => {
    input.current?.focus();
    return abandonSearch;
  }, []);

  const blank = query.trim() === '';
  const close = () => useUiStore.getState().setSearchPanelOpen(false);

  async function run() {
    if (blank) {
      // A search still running is given up: its answer would refill the list just cleared.
      abandonSearch();
      setBusy(false);
      setHits([]);
      return;
    }
    const ticket = ++latest.current;
    setBusy(true);
    setError(null);
    setNotice(null);
    try {
      if (scope === 'document') {
        flushPendingText();
        const tab = useTabStore.getState().activeTab();
        setHits(tab ? findInDocument(tab.content, query, options.caseSensitive) : []);
        return;
      }
      const root = useFileStore.getState().rootPath;
      if (!root) {
        setError({ source: '尚未打开文件夹，无法在文件夹中搜索' });
        setHits([]);
        return;
      }
      // A newer search supersedes this one natively as soon as it is asked for.
      walking.current = root;
      const result = await searchInFolder(root, query, { ...options, maxResults: FOLDER_HIT_LIMIT });
      if (ticket !== latest.current) return;
      walking.current = null;
      setHits(result.matches);
      const counts = { scannedFiles: result.scannedFiles, length: result.matches.length };
      setNotice(
        result.truncated
          ? { source: '结果过多，已截断（扫描 {scannedFiles} 个文件）', values: { scannedFiles: result.scannedFiles } }
          : result.incomplete
            ? { source: '扫描 {scannedFiles} 个文件，命中 {length} 处，部分行过于复杂，结果可能不完整', values: counts }
            : { source: '扫描 {scannedFiles} 个文件，命中 {length} 处', values: counts },
      );
    } catch (failure) {
      if (ticket !== latest.current) return;
      walking.current = null;
      setError({ raw: errorMessage(failure) });
      setHits([]);
    } finally {
      if (ticket === latest.current) setBusy(false);
    }
  }

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void run();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  };

  const toggleGroup = (key: string) =>
    setCollapsed((before) => {
      const next = new Set(before);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  const groups = groupHits(hits);
  const message = error ?? notice;

  return (
    <div className="sidebar search-panel">
      <div className="sidebar-header">
        <div className="sidebar-title">{translate('全文搜索')}</div>
        <button type="button" className="icon-btn" title={translate('关闭')} onClick={close}>
          ✕
        </button>
      </div>
      <div className="search-form">
        <input
          ref={input}
          className="search-input"
          value={query}
          placeholder={translate('搜索内容…')}
          spellCheck={false}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="search-scope">
          {(
            [
              ['folder', '当前文件夹'],
              ['document', '当前文档'],
            ] as const
          ).map(([value, label]) => (
            <button
              key={value}
              type="button"
              className={`scope-btn${scope === value ? ' active' : ''}`}
              aria-pressed={scope === value}
              onClick={() => setScope(value)}
            >
              {translate(label)}
            </button>
          ))}
        </div>
        <div className="search-options">
          {OPTIONS.map(([name, label]) => (
            <label key={name}>
              <input
                type="checkbox"
                checked={options[name]}
                onChange={(event) => setOptions((before) => ({ ...before, [name]: event.target.checked }))}
              />
              <span>{translate(label)}</span>
            </label>
          ))}
        </div>
        <button type="button" className="primary-btn" disabled={busy || blank} onClick={() => void run()}>
          {busy ? translate('搜索中…') : translate('搜索')}
        </button>
      </div>
      {message && <div className={error ? 'search-error' : 'search-notice'}>{show(message)}</div>}
      <div className="search-results">
        {groups.length === 0 && !busy && (
          <div className="tree-empty">{blank ? translate('输入关键词开始搜索') : translate('没有匹配结果')}</div>
        )}
        {groups.map((group) => {
          const open = !collapsed.has(group.key);
          const inDocument = group.key === '';
          const path = inDocument ? (activePath ?? activeName) : group.key;
          return (
            <div key={group.key} className="search-group">
              <button type="button" className="search-group-header" onClick={() => toggleGroup(group.key)}>
                <span className="caret">{open ? '▼' : '▶'}</span>
                <span className="file-name">{inDocument ? translate('(当前文档)') : baseName(group.key)}</span>
                <span className="count">{group.hits.length}</span>
              </button>
              <div className="search-group-path" title={path}>
                {inDocument ? activeName : dirName(group.key)}
              </div>
              {open &&
                group.hits.map((hit, index) => (
                  <button
                    key={index}
                    type="button"
                    className="search-result-row"
                    title={hit.lineText}
                    onClick={() => void jumpToHit(hit)}
                  >
                    <span className="line-no">{hit.line}</span>
                    <span className="text">{highlightMatch(hit)}</span>
                  </button>
                ))}
            </div>
          );
        })}
      </div>
    </div>
  );
}
