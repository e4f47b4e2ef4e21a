// Writing documents to their files: save and save-as, saving before quitting, and the write that
// autosave and the cloud autosave share. A write over a file first checks that the file is still the
// one the tab last read or wrote, and that the tab's text was read without loss; an autosave that meets
// either does not write, a save the user asked for asks first.
import { dialog } from '../bridge';
import { errorMessage } from '../bridge/errors';
import { translate } from '../i18n';
import { invisibleRatio } from './decode';
import { currentDiskState, diskState, pickSavePath, sameDiskState, writeText, type DiskState } from './fileAccess';
import { flushPendingText, useTabStore, type Tab } from './tabStore';
import { watcher } from './watcher';

/** "auto": nobody is asked, a doubtful write does not happen. "manual": the user decides. */
export type SaveMode = 'auto' | 'manual';

const tabById = (id: string) => useTabStore.getState().tabs.find((tab) => tab.id === id) ?? null;

let showError: (message: string) => void = (message) => console.warn('[document]', message);

/** Where the failures of saving are shown: the interface's notice registers itself here. */
export function showSaveErrorsIn(show: (message: string) => void): void {
  showError = show;
}

/** Shows a failure the user has to know about as the interface's error notice. */
function reportSaveFailure(error: unknown): void {
  showError(translate('{action}失败：{hint}', { action: translate('保存'), hint: errorMessage(error) }));
}

async function confirmReplace(text: string, title: string): Promise<boolean> {
  try {
    return await dialog.confirm(text, {
      title,
      kind: 'warning',
      okLabel: translate('覆盖'),
      cancelLabel: translate('取消'),
    });
  } catch (error) {
    console.warn('[document] 无法询问是否覆盖', error);
    return false;
  }
}

/** The file's state now, or undefined when it cannot be told (the write will then speak for itself). */
async function stateNow(path: string): Promise<DiskState | null | undefined> {
  try {
    return await currentDiskState(path);
  } catch {
    return undefined;
  }
}

/**
 * Whether `tab`'s text may go over its own file `target`. A file someone else changed since the tab last
 * read or wrote it, or text read with loss, is not overwritten by an autosave and only after a yes.
 */
async function mayOverwrite(tab: Tab, target: string, mode: SaveMode): Promise<boolean> {
  if (target !== tab.path) return true;
  if (tab.lossy) {
    if (mode === 'auto') {
      console.info('[document] 解码有损的文档不自动保存', target);
      return false;
    }
    const text = translate(
      '文件可能不是文本格式，或已损坏：\n{path}\n\n已尝试按 {encoding} 解码，仍有 {arg}% 的字符无法显示。建议用其它编辑器确认文件编码后另存为 UTF-8。',
      // At least 1: some text was lost, even when it rounds away.
      { path: target, encoding: tab.encoding ?? 'UTF-8', arg: Math.max(1, Math.round(invisibleRatio(tab.content) * 100)) },
    );
    if (!(await confirmReplace(text, translate('无法正常读取')))) return false;
  }
  if (tab.disk) {
    const now = await stateNow(target);
    if (now && !sameDiskState(now, tab.disk)) {
      if (mode === 'auto') {
        console.warn('[document] 文件已被其它程序修改，未自动保存', target);
        showError(`${translate('文件已被其它程序修改')}：${tab.name}`);
        return false;
      }
      const text = `${tab.name} ${translate('在编辑器外部被改动了。')}`;
      if (!(await confirmReplace(text, translate('文件已被其它程序修改')))) return false;
    }
  }
  return true;
}

/**
 * Writes `text` of tab `tab` to `target` after the overwrite checks, then records the file's new state
 * on the tab and as the watcher's known state. False when the checks held the write back; a failed
 * write rejects.
 */
export async function writeTabText(tab: Tab, target: string, text: string, mode: SaveMode): Promise<boolean> {
  // What the tab knows of its file may have moved on (another save) since the caller took the tab.
  if (!(await mayOverwrite(tabById(tab.id) ?? tab, target, mode))) return false;
  await writeText(target, text);
  watcher.refresh(target);
  let disk: DiskState | undefined;
  try {
    disk = await diskState(target);
  } catch {
    disk = undefined;
  }
  useTabStore.getState().setDiskState(tab.id, disk, false);
  // From the written state on, a change by someone else is reported, also one before the next poll.
  if (disk) watcher.know(target, disk);
  return true;
}

/**
 * Marks the tab saved under `target`, unless text typed during the write changed it again: then it
 * takes the new path but stays unsaved.
 */
export function markWritten(id: string, target: string, written: string): void {
  flushPendingText();
  const store = useTabStore.getState();
  const changed = tabById(id)?.content !== written;
  store.markSaved(id, target);
  if (changed) store.setDirty(id, true);
}

interface SaveOptions {
  saveAs: boolean;
  mode: SaveMode;
  /** The console line of a failed write. */
  failureLog: string;
}

async function saveTab(id: string, { saveAs, mode, failureLog }: SaveOptions): Promise<boolean> {
  flushPendingText();
  const tab = tabById(id);
  if (!tab) return false;
  let target = tab.path;
  if (saveAs || !target) {
    target = await pickSavePath(tab.name);
    if (!target) return false;
  }
  const text = tab.content;
  try {
    if (!(await writeTabText(tab, target, text, mode))) return false;
  } catch (error) {
    console.error(failureLog, target, error);
    if (mode === 'manual') reportSaveFailure(error);
    return false;
  }
  markWritten(id, target, text);
  return true;
}

/** Saves the active document without asking anyone; the autosave's save. */
export async function saveActiveDocument(saveAs = false): Promise<boolean> {
  const tab = useTabStore.getState().activeTab();
  if (!tab) return false;
  return saveTab(tab.id, { saveAs, mode: 'auto', failureLog: '[document] 保存失败' });
}

/** The save and save-as commands: the user is asked where a write is doubtful, and told when it fails. */
export async function runFileSave(saveAs: boolean): Promise<void> {
  const tab = useTabStore.getState().activeTab();
  if (!tab) return;
  await saveTab(tab.id, { saveAs, mode: 'manual', failureLog: '[file.save] 保存失败' });
}

/** Saves one tab as the user asked (closing it, for instance); false when cancelled or failed. */
export function saveTabAsked(id: string): Promise<boolean> {
  return saveTab(id, { saveAs: false, mode: 'manual', failureLog: '[file.save] 保存失败' });
}

/** Saves every unsaved tab in tab order; stops with false at the first cancel or failure. */
export async function saveAllDirty(): Promise<boolean> {
  flushPendingText();
  const dirty = useTabStore.getState().tabs.filter((tab) => tab.dirty).map((tab) => tab.id);
  for (const id of dirty) {
    if (!(await saveTab(id, { saveAs: false, mode: 'manual', failureLog: '[document] 退出前保存失败' }))) return false;
  }
  return true;
}

