// The bottom row: counts of the active document, the update badge, the active modes, the cursor,
// the encoding the document was read in and its line breaks.
import { useEffect, useMemo, useState } from 'react';
import { useActiveTab } from '../commands/workbench';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { countInSteps, countText, detectLineEnding, type TextStats } from './textStats';
import { useUiStore } from '../state/uiStore';
import './StatusBar.css';

/** Texts up to this length are counted at once; longer ones once typing pauses. */
export const IMMEDIATE_COUNT_LIMIT = 100_000;
/** The pause after the last change of a long text before it is counted again. */
export const DEFERRED_COUNT_MS = 400;

const statsOf = (text: string, count: typeof countText): TextStats => ({
  counts: count(text),
  lineEnding: detectLineEnding(text),
});

/**
 * The counts of `text`. A long text is counted only after a pause in its changes, and then a slice per
 * task, so neither a key stroke nor the count after it holds the page's thread for the whole text.
 */
export function useTextStats(text: string, count: typeof countText = countText): TextStats {
  const immediate = text.length <= IMMEDIATE_COUNT_LIMIT;
  const now = useMemo(() => (immediate ? statsOf(text, count) : null), [immediate, text, count]);
  const [deferred, setDeferred] = useState<TextStats>(() => now ?? statsOf(text, count));
  useEffect(() => {
    if (immediate) return;
    let cancel = () => {};
    const timer = setTimeout(() => {
      cancel = countInSteps(text, setDeferred, count);
    }, DEFERRED_COUNT_MS);
    return () => {
      clearTimeout(timer);
      cancel();
    };
  }, [immediate, text, count]);
  return now ?? deferred;
}

export function StatusBar() {
  const tab = useActiveTab();
  const text = tab?.content ?? '';
  const encoding = tab?.encoding || 'UTF-8';
  const { counts, lineEnding } = useTextStats(text);
  const cursor = useUiStore((s) => s.cursor);
  const availableUpdate = useUiStore((s) => s.availableUpdate);
  const focusMode = useSettingsStore((s) => s.focusMode);
  const typewriterMode = useSettingsStore((s) => s.typewriterMode);
  const sourceCodeMode = useSettingsStore((s) => s.sourceCodeMode);
  const plainEncoding = encoding.startsWith('UTF-8');

  return (
    <div className="statusbar">
      <span>{translate('字数 {n}', { n: counts.words })}</span>
      <span>{translate('字符 {n}', { n: counts.chars })}</span>
      <span>{translate('段落 {n}', { n: counts.paragraphs })}</span>
      <span className="statusbar-spacer" />
      {availableUpdate && (
        <button
          type="button"
          className="statusbar-update"
          title={translate('发现新版本 v{v}，点击查看更新说明', { v: availableUpdate.latest_version })}
          onClick={() => useUiStore.getState().setUpdateInfo(availableUpdate)}
        >
          ↑ v{availableUpdate.latest_version}
        </button>
      )}
      {focusMode && <span className="statusbar-badge">{translate('专注')}</span>}
      {typewriterMode && <span className="statusbar-badge">{translate('打字机')}</span>}
      {sourceCodeMode && <span className="statusbar-badge">{translate('源码')}</span>}
      <span>{translate('行 {line}，列 {col}', { line: cursor.line, col: cursor.col })}</span>
      {plainEncoding ? (
        <span title={translate('文件编码')}>{encoding}</span>
      ) : (
        <span className="statusbar-badge" title={translate('检测到原文件为 {encoding}，保存时将转为 UTF-8', { encoding })}>
          {encoding}
        </span>
      )}
      <span>{lineEnding}</span>
    </div>
  );
}
