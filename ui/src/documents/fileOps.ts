// What the user does to the entries of the workspace and to recent items: create, rename, move, delete,
// reveal, copy the path, open a folder. Open tabs follow renamed and moved files; tabs of deleted files
// close the asking way, so unsaved text is never dropped unseen.
import { dialog, fs } from '../bridge';
import { failureText } from '../bridge/errors';
import { translate } from '../i18n';
import { closeTabAsking } from './closeTab';
import {
  copyText,
  createFile,
  createFolder,
  deletePath,
  pickFolder,
  renamePath,
  revealInFileManager,
  uniqueName,
} from './fileAccess';
import { isInside, useFileStore } from './fileStore';
import { baseName, dirName, joinPath } from './paths';
import { useRecentStore } from './recentStore';
import { useTabStore } from './tabStore';

/** The window event that asks the tree to start renaming the entry given as its detail. */
export const RENAME_REQUEST_EVENT = 'zuvra:rename-request';

async function askWarning(text: string, title: string, okLabel: string, cancelLabel: string): Promise<boolean> {
  try {
    return await dialog.confirm(text, { title, kind: 'warning', okLabel, cancelLabel });
  } catch (error) {
    console.warn('[fileOps] 无法询问', error);
    return false;
  }
}

/** Device and inode of what `path` names, or null when nothing is there. */
async function identity(path: string): Promise<{ key: string; isDir: boolean } | null> {
  if (!(await fs.exists(path))) return null;
  const info = await fs.stat(path);
  return { key: `${info.dev}:${info.ino}`, isDir: info.isDirectory };
}

/**
 * Renames or moves `from` to `to` after asking when another entry is there. The target counts as taken
 * only when it is a different file: a change of letter case on a case-folding disk, or a second name
 * of the same file, is renamed without a question and never deletes anything. A file over a file is
 * replaced by the rename itself (atomically); only a folder on either side is removed first, since a
 * rename cannot replace it. False when the user kept the existing entry.
 */
export async function renameAsking(from: string, to: string): Promise<boolean> {
  const [source, target] = await Promise.all([identity(from), identity(to)]);
  if (target && source && target.key !== source.key) {
    const question = translate('「{newName}」已存在，覆盖它吗？', { newName: baseName(to) });
    if (!(await askWarning(question, translate('重命名'), translate('覆盖'), translate('取消')))) return false;
    if (target.isDir || source.isDir) await deletePath(to);
  }
  await renamePath(from, to);
  return true;
}

/** Tabs of `from`, or of files inside it when it is a folder, take the new path. */
export function followInTabs(from: string, to: string): void {
  const store = useTabStore.getState();
  store.renamePathInTabs(from, to);
  const prefix = from + '/';
  if (!store.tabs.some((tab) => tab.path?.startsWith(prefix))) return;
  useTabStore.setState((state) => ({
    tabs: state.tabs.map((tab) => (tab.path?.startsWith(prefix) ? { ...tab, path: to + '/' + tab.path.slice(prefix.length) } : tab)),
  }));
}

/** Closes, one after another and asking about unsaved text, the tabs of `path` and of files inside it. */
export async function closeTabsInside(path: string): Promise<void> {
  const ids = useTabStore
    .getState()
    .tabs.filter((tab) => tab.path !== null && isInside(tab.path, path))
    .map((tab) => tab.id);
  for (const id of ids) await closeTabAsking(id);
}

/** The name a new file gets: as typed when it has a ".", else with ".md" and a free number. */
export async function newFileName(parent: string, typed: string): Promise<string> {
  if (typed.includes('.')) return typed;
  return uniqueName(parent, typed, 'md');
}

// Creations run one after another: two started close together would otherwise both find the same
// name free, and the second would write over the file the first had just made.
let creations: Promise<void> = Promise.resolve();

/**
 * Creates a file or folder named `typed` in `parent`; a new file opens in a tab. An existing entry is
 * never replaced: that creation fails.
 */
export function createEntry(parent: string, typed: string, kind: 'file' | 'folder'): Promise<void> {
  const next = creations.then(() => createNow(parent, typed, kind));
  creations = next;
  return next;
}

async function createNow(parent: string, typed: string, kind: 'file' | 'folder'): Promise<void> {
  const name = typed.trim();
  if (!name) return;
  try {
    if (kind === 'folder') {
      const path = joinPath(parent, name);
      if (await fs.exists(path)) throw new Error(`${path} exists`);
      await createFolder(path);
    } else {
      const path = joinPath(parent, await newFileName(parent, name));
      await createFile(path);
      await useTabStore.getState().openPath(path);
    }
  } catch (error) {
    console.error('[sidebar] 新建失败', error);
  }
  await useFileStore.getState().refresh();
}

/** Renames the tree's entry `path` to `typed` in its own folder; the new path is selected. */
export async function renameEntry(path: string, typed: string): Promise<void> {
  const name = typed.trim();
  if (!name) return;
  const target = joinPath(dirName(path), name);
  if (target === path) return;
  try {
    if (!(await renameAsking(path, target))) return;
    followInTabs(path, target);
    useFileStore.getState().select(target);
  } catch (error) {
    console.error('[sidebar] 重命名失败', error);
  }
  await useFileStore.getState().refresh();
}

/** Moves `source` into `folder` (a drop in the tree). A folder never goes into itself. */
export async function moveInto(source: string, folder: string): Promise<void> {
  if (isInside(folder, source)) return;
  const target = joinPath(folder, baseName(source));
  if (target === source) return;
  try {
    if (!(await renameAsking(source, target))) return;
    followInTabs(source, target);
  } catch (error) {
    console.error('[sidebar] 移动失败', error);
  }
  await useFileStore.getState().refresh();
}

/**
 * Deletes `path` once the user says yes to `question`; then its tabs close (asking about unsaved
 * text), a selection of it is cleared, and a deleted root ends the workspace.
 */
async function deleteAsked(path: string, question: string, tag: string): Promise<void> {
  if (!(await askWarning(question, translate('删除确认'), translate('删除'), translate('取消')))) return;
  try {
    await deletePath(path);
  } catch (error) {
    console.error(`[${tag}] 删除失败`, error);
    return;
  }
  await closeTabsInside(path);
  const files = useFileStore.getState();
  if (files.selectedPath === path) files.select(null);
  if (files.rootPath !== null && path === files.rootPath) files.closeWorkspace();
  else await files.refresh();
}

/** The tree menu's delete: asks, with a warning line for a folder, then deletes. */
export function deleteFromTree(path: string, isDir: boolean): Promise<void> {
  const question = translate('确定要删除「{name}」吗？{arg}\n此操作不可撤销。', {
    name: baseName(path),
    arg: isDir ? translate('该目录下的全部内容都会删除。') : '',
  });
  return deleteAsked(path, question, 'sidebar');
}

/** The selected entry, else the active tab's file. */
export function fileOpsTarget(): string | null {
  return useFileStore.getState().selectedPath ?? useTabStore.getState().activeTab()?.path ?? null;
}

/** The rename command: asks the tree to start renaming `path`, else the selected entry. */
export function requestRename(path?: string): void {
  const target = path ?? useFileStore.getState().selectedPath;
  if (target) window.dispatchEvent(new CustomEvent(RENAME_REQUEST_EVENT, { detail: target }));
}

/** The delete command: `path`, else the selected entry, after the question. */
export async function deleteEntry(path?: string): Promise<void> {
  const target = path ?? useFileStore.getState().selectedPath;
  if (!target) return;
  await deleteAsked(target, translate('确定要删除「{name}」吗？\n此操作不可撤销。', { name: baseName(target) }), 'fileOps');
}

export async function revealEntry(): Promise<void> {
  const target = fileOpsTarget();
  if (!target) return;
  try {
    await revealInFileManager(target);
  } catch (error) {
    console.error('[fileOps] 打开位置失败', error);
  }
}

/** Copies the target's path; false without a target or when the clipboard refuses. */
export async function copyEntryPath(): Promise<boolean> {
  const target = fileOpsTarget();
  return target ? copyText(target) : false;
}

/** Shows `path` in the file manager; a failure is only logged. */
export async function revealPath(path: string, tag: string): Promise<void> {
  try {
    await revealInFileManager(path);
  } catch (error) {
    console.error(`[${tag}] 打开位置失败`, error);
  }
}

/** Opens `path` as the workspace and puts it first among the recent folders. */
export async function openWorkspace(path: string): Promise<void> {
  await useFileStore.getState().openFolder(path);
  useRecentStore.getState().addFolder(path);
}

/** The open-folder command: the folder picker, then the chosen folder as the workspace. */
export async function pickAndOpenFolder(): Promise<void> {
  const picked = await pickFolder();
  if (typeof picked === 'string' && picked) await openWorkspace(picked);
}

const RECENT_RENAME_EXTENSIONS = /\.(md|markdown|txt|mdown|mkdn|mkd|mdwn|mdtxt|mdtext)$/i;

/** Opens a recent file; when it cannot be read, offers to drop it from the list. */
export async function openRecentFile(path: string): Promise<void> {
  if (await useTabStore.getState().openPath(path)) return;
  const question = translate('无法打开「{name}」\n\n文件可能已被移动或删除。\n要从最近列表中移除它吗？', { name: baseName(path) });
  if (await askWarning(question, translate('打开失败'), translate('移除'), translate('保留'))) {
    useRecentStore.getState().removeFile(path);
  }
}

/** Opens a recent folder as the workspace; a folder that is gone is offered for removal instead. */
export async function openRecentFolder(path: string): Promise<void> {
  if (await fs.exists(path)) {
    await openWorkspace(path);
    return;
  }
  const question = translate('无法打开「{name}」\n\n文件夹可能已被移动或删除。\n要从最近列表中移除它吗？', { name: baseName(path) });
  if (await askWarning(question, translate('打开失败'), translate('移除'), translate('保留'))) {
    useRecentStore.getState().removeFolder(path);
  }
}

/** Shows a notice, or an error notice, in the interface's one transient toast. */
type Report = (kind: 'notice' | 'error', text: string) => void;

/**
 * Renames a recent file to `answer` in its own folder. The name must keep a Markdown or text
 * extension; the recent entry and open tabs of the file follow it.
 */
export async function renameRecentFile(path: string, answer: string | null, report: Report): Promise<void> {
  const name = answer?.trim() ?? '';
  if (!name || name === baseName(path)) return;
  if (name.endsWith('.') || !RECENT_RENAME_EXTENSIONS.test(name)) {
    report('error', translate('文件名需以 .md（或支持的 Markdown 扩展名）结尾'));
    return;
  }
  const target = joinPath(dirName(path), name);
  if (target === path) return;
  try {
    if (!(await renameAsking(path, target))) return;
    useRecentStore.getState().renameFile(path, target);
    useTabStore.getState().renamePathInTabs(path, target);
    report('notice', translate('已重命名为「{newName}」', { newName: name }));
  } catch (error) {
    report('error', translate('重命名失败：{arg}', { arg: failureText(error) }));
  }
}
