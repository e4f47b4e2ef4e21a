// What the cloud documents panel does: open a cloud document as a copy in the cache folder, save a copy
// elsewhere, move, rename, reorder and delete documents, upload a file into a folder, make a folder and
// check the quota before an upload. Outcomes reach the user through the shared notice and error.
import type { CloudDoc, CloudQuota } from '../bridge';
import { dialog } from '../bridge';
import { failureText } from '../bridge/errors';
import { diskState, pickMarkdownFile, pickSavePath, readText, writeConflictCopy, writeWithConflictGuard } from '../documents/fileAccess';
import { useFileStore } from '../documents/fileStore';
import { baseName, joinPath } from '../documents/paths';
import { flushPendingText, useTabStore } from '../documents/tabStore';
import { watcher } from '../documents/watcher';
import { translate } from '../i18n';
import { cloudTitle, withUploadLocks } from './cloudAutoSave';
import { cloudDirOf, docPathOf, pathPieces, saveCloudDirs, saveCloudOrder } from './CloudDocsPanelModel';
import { useCloudStore } from './cloudStore';
import { fmtBytes } from './fmtBytes';
import { cloudCacheDir, cloudDeleteDoc, cloudDocKey, cloudDownloadDoc, cloudQuota, cloudUploadDoc } from './invokeCloud';
import { uploadGuard, withSkippedImages } from './uploadGuard';

/** The panel's state that the actions read and change. */
export interface PanelState {
  pulling: () => string | null;
  setPulling: (key: string | null) => void;
  setSaving: (saving: boolean) => void;
  dirs: () => string[];
  setDirs: (dirs: string[]) => void;
  setQuota: (quota: CloudQuota) => void;
  /** Asks the quota again and shows it; never fails. */
  refreshQuota: () => Promise<void>;
}

const cloud = () => useCloudStore.getState();
const withMd = (name: string) => (name.endsWith('.md') ? name : name + '.md');
const folderLabel = (folder: string) => (folder === '' ? translate('未分类') : folder);
/** The pieces of a stored path that may name folders on disk: no empty, "." or ".." piece. */
const safePieces = (pieces: string[]) => pieces.filter((piece) => piece !== '' && piece !== '.' && piece !== '..');
const listed = (key: string) => cloud().docs.find((doc) => doc.doc_key === key) ?? null;

function relinkTab(oldKey: string, newKey: string | undefined, name?: string): void {
  useTabStore.setState((state) => ({
    tabs: state.tabs.map((tab) =>
      tab.cloudDocKey === oldKey ? { ...tab, cloudDocKey: newKey, ...(name !== undefined && { name }) } : tab,
    ),
  }));
}

async function confirmWarning(text: string, title: string, okLabel: string): Promise<boolean> {
  try {
    return await dialog.confirm(text, { title, kind: 'warning', okLabel, cancelLabel: translate('取消') });
  } catch (error) {
    console.warn('[cloud] 无法询问', error);
    return false;
  }
}

/**
 * Where the cache copy of a document lies: below `cache`, along the folder pieces of its path that
 * stay inside it. A last piece that names no file gives way to the title, of which only its last piece
 * is taken, so neither a path nor a title from the store ever leads out of the cache. What is left (a
 * name with a control character or longer than a file system takes) is refused natively before anything
 * is written.
 */
export function cachePathOf(cache: string, title: string, rel: string): { file: string; name: string } {
  const pieces = pathPieces(rel || withMd(title));
  const last = pieces.pop() ?? '';
  const name = safePieces([last])[0] ?? pathPieces(withMd(title)).pop()!;
  const folder = safePieces(pieces).reduce((at, piece) => joinPath(at, piece), cache);
  return { file: joinPath(folder, name), name };
}

/**
 * Keeps `cloudText` as a conflict copy beside `file` unless a tab's unsaved `edits` or the last `known`
 * text of the file already are that text; answers the copy's path, or null when none was needed.
 */
async function keepBesideEdits(file: string, cloudText: string, edits: string, known: string | null): Promise<string | null> {
  if (cloudText === edits || cloudText === known) return null;
  return writeConflictCopy(file, cloudText);
}

/**
 * Puts the cloud text into the cache copy `file`. A clean tab of the copy takes the new text (its next
 * save would otherwise put the old text back into the cloud). A tab with unsaved edits keeps them and
 * its file; the cloud text, when it is news to both, is kept as a conflict copy, whose path is answered.
 */
async function placeCacheCopy(file: string, cloudText: string): Promise<string | null> {
  flushPendingText();
  const holder = useTabStore.getState().findByPath(file);
  if (holder?.dirty) {
    const known = await readText(file).then((read) => read.text, () => null);
    return keepBesideEdits(file, cloudText, holder.content, known);
  }
  await writeWithConflictGuard(file, cloudText);
  watcher.refresh(file);
  if (!holder) return null;
  const disk = await diskState(file).catch(() => undefined);
  // Typing may have gone on while the file was written.
  flushPendingText();
  const now = useTabStore.getState().tabs.find((tab) => tab.id === holder.id);
  if (!now) return null;
  if (now.dirty) return keepBesideEdits(file, cloudText, now.content, holder.content);
  useTabStore.getState().updateContent(now.id, cloudText);
  useTabStore.getState().setDirty(now.id, false);
  useTabStore.getState().setDiskState(now.id, disk, false);
  return null;
}

/**
 * Opens a cloud document as its copy in the cache folder, in a tab linked to it; a tab already showing
 * that copy shows the cloud text, unless it holds unsaved edits (see `placeCacheCopy`). A copy that
 * differs on disk is kept as a conflict copy. The download names the copy's place, which the native
 * side checks before anything is written, and puts the images beside it, the cache folder standing as
 * its workspace.
 */
export async function openCloudDoc(docKey: string, title: string, rel: string, panel: PanelState): Promise<void> {
  if (panel.pulling() !== null) return;
  panel.setPulling(docKey);
  cloud().setError(null);
  try {
    const cache = await cloudCacheDir();
    const { file, name } = cachePathOf(cache, title, rel);
    const body = await cloudDownloadDoc(docKey, file, cache);
    const cloudCopy = await placeCacheCopy(file, body.content);
    await useTabStore.getState().openCloudTab(file, name, body.content, docKey);
    if (cloudCopy) cloud().setError(translate('云端版本与未保存的修改不同，已另存为：{path}', { path: cloudCopy }));
    else cloud().setNotice(translate('已从云端打开：{fileName}', { fileName: name }));
  } catch (error) {
    cloud().setError(failureText(error));
  } finally {
    panel.setPulling(null);
  }
}

/** Saves a copy of the document into the workspace (where it would lie there), else where the user picks. */
export async function saveCloudDocToLocal(docKey: string, title: string, panel: PanelState): Promise<void> {
  panel.setSaving(true);
  cloud().setError(null);
  try {
    const root = useFileStore.getState().rootPath;
    let body = await cloudDownloadDoc(docKey);
    let target: string;
    if (root) {
      const pieces = pathPieces(body.rel_path || withMd(body.title ?? title));
      const last = pieces.pop() ?? '';
      const name = last === '' || last === '.' || last === '..' ? withMd(body.title ?? title) : last;
      target = joinPath(safePieces(pieces).reduce((at, piece) => joinPath(at, piece), root.replace(/\/+$/, '')), name);
      body = await cloudDownloadDoc(docKey, target, root);
    } else {
      const picked = await pickSavePath(withMd(body.title ?? title));
      if (!picked) return;
      target = picked;
      body = await cloudDownloadDoc(docKey, target);
    }
    const conflict = await writeWithConflictGuard(target, body.content);
    watcher.refresh(target);
    await useTabStore.getState().openPath(target);
    const count = body.assets?.length ?? 0;
    const imgs = count > 0 ? translate('，图片 {length} 张已同步', { length: count }) : '';
    cloud().setNotice(
      conflict
        ? translate('「{title}」已保存（原文件保留为冲突副本）：{target}{imgs}', { title, target, imgs })
        : translate('「{title}」已保存：{target}{imgs}', { title, target, imgs }),
    );
  } catch (error) {
    cloud().setError(translate('另存失败：{raw}', { raw: failureText(error) }));
  } finally {
    panel.setSaving(false);
  }
}

/**
 * Writes the document under `newRel` with its text and image references, then removes the old key. A
 * new path of the same key replaces the document in place and deletes nothing. Both keys are held
 * against automatic uploads meanwhile.
 */
async function relocate(doc: CloudDoc, newRel: string, newKey: string, title: string): Promise<void> {
  await withUploadLocks([doc.doc_key, newKey], async () => {
    const body = await cloudDownloadDoc(doc.doc_key);
    await cloudUploadDoc(newRel, title, body.content, null, null, body.assets ?? null);
    if (newKey !== doc.doc_key) await cloudDeleteDoc(doc.doc_key);
  });
}

/** Moves a document into `folder` ("" is the root folder). */
export async function moveCloudDoc(docKey: string, folder: string): Promise<void> {
  const doc = listed(docKey);
  if (!doc || cloudDirOf(docPathOf(doc)) === folder) return;
  const last = pathPieces(docPathOf(doc)).pop() ?? '';
  const name = last || (doc.title ?? '');
  const newRel = folder === '' ? name : `${folder}/${name}`;
  cloud().setError(null);
  try {
    const newKey = await cloudDocKey(newRel);
    const occupant = listed(newKey);
    if (occupant) {
      const text = translate('目录「{arg}」里已有同名文档「{title}」。\n\n继续移动会覆盖它（其内容将被替换），确定吗？', {
        arg: folderLabel(folder),
        title: occupant.title ?? '',
      });
      if (!(await confirmWarning(text, translate('移动云文档'), translate('覆盖移动')))) return;
    }
    await relocate(doc, newRel, newKey, doc.title ?? cloudTitle(name));
    relinkTab(docKey, newKey, name);
    await cloud().refreshDocs();
    cloud().setNotice(translate('已移动到「{arg}」：{title}', { arg: folderLabel(folder), title: doc.title ?? '' }));
  } catch (error) {
    cloud().setError(translate('移动失败：{raw}', { raw: failureText(error) }));
  }
}

/** Renames a document within its folder; `newName` is the name without ".md". */
export async function renameCloudDoc(docKey: string, title: string, rel: string, newName: string): Promise<void> {
  const name = newName.trim();
  if (!name || name === cloudTitle(title)) return;
  const folder = cloudDirOf(rel);
  const newRel = folder === '' ? `${name}.md` : `${folder}/${name}.md`;
  cloud().setError(null);
  try {
    const newKey = await cloudDocKey(newRel);
    const occupant = listed(newKey);
    if (occupant && newKey !== docKey) {
      const text = translate('已存在同名文档「{title}」。\n\n继续将覆盖它，确定吗？', { title: occupant.title ?? '' });
      if (!(await confirmWarning(text, translate('重命名云文档'), translate('覆盖')))) return;
    }
    const doc = listed(docKey) ?? { doc_key: docKey, rel_path: rel, content_sha: '', title };
    await relocate(doc, newRel, newKey, name);
    relinkTab(docKey, newKey, `${name}.md`);
    await cloud().refreshDocs();
    cloud().setNotice(translate('已重命名为「{newTitle}」', { newTitle: name }));
  } catch (error) {
    cloud().setError(translate('重命名失败：{raw}', { raw: failureText(error) }));
  }
}

/** Puts `docKey` before `beforeKey` (or at the end) among the keys shown in its folder, on this machine. */
export function reorderCloudDoc(folder: string, docKey: string, beforeKey: string | null, shownKeys: readonly string[]): void {
  const keys = shownKeys.filter((key) => key !== docKey);
  const at = beforeKey === null ? -1 : keys.indexOf(beforeKey);
  if (at >= 0) keys.splice(at, 0, docKey);
  else keys.push(docKey);
  saveCloudOrder(folder, keys);
}

/** Deletes a document from the store (after the panel's question); its tabs stop being cloud tabs. */
export async function deleteCloudDoc(docKey: string, title: string): Promise<void> {
  cloud().setError(null);
  try {
    await cloudDeleteDoc(docKey);
    relinkTab(docKey, undefined);
    await cloud().refreshDocs();
    cloud().setNotice(translate('已从云端删除：{title}', { title }));
  } catch (error) {
    cloud().setError(translate('删除失败：{raw}', { raw: failureText(error) }));
  }
}

/** Asks before deleting; true when the user chose to delete. */
export const confirmDeleteCloudDoc = (title: string) =>
  confirmWarning(
    translate('确定从云端删除「{title}」吗？\n删除后其他设备将无法下载这篇文档。', { title }),
    translate('删除云文档'),
    translate('删除'),
  );

/** False, after telling the user, when the store is full; true otherwise, also when the quota is unknown. */
export async function checkQuotaBeforeUpload(panel: PanelState): Promise<boolean> {
  let quota: CloudQuota;
  try {
    quota = await cloudQuota();
  } catch {
    return true;
  }
  panel.setQuota(quota);
  if (quota.limit_bytes > 0 && quota.free_bytes <= 0) {
    try {
      await dialog.message(
        translate('云空间已满（{arg} / {arg2}）。\n\n', { arg: fmtBytes(quota.used_bytes), arg2: fmtBytes(quota.limit_bytes) }),
        { title: translate('云空间已满'), kind: 'warning' },
      );
    } catch (error) {
      console.warn('[cloud] 无法提示', error);
    }
    return false;
  }
  return true;
}

/**
 * Uploads a picked Markdown file into `folder`. A different document of that name is never replaced:
 * the file then goes up as a numbered copy, in a named folder as at the root.
 */
export async function uploadFileToCloud(folder: string, panel: PanelState): Promise<void> {
  cloud().setError(null);
  if (!(await checkQuotaBeforeUpload(panel))) return;
  try {
    const file = await pickMarkdownFile();
    if (typeof file !== 'string' || !file) return;
    const { text } = await readText(file);
    const name = baseName(file);
    const result = await uploadGuard({
      relPath: folder === '' ? name : `${folder}/${name}`,
      title: cloudTitle(name),
      content: text,
      workspaceRoot: null,
      identityFromWorkspace: false,
    });
    await cloud().refreshDocs();
    void panel.refreshQuota();
    cloud().setNotice(
      withSkippedImages(
        result.res.unchanged
          ? translate('云端已是最新')
          : result.renamed
            ? translate('云端已有同名文档，已存为新文档「{renamedTitle}」', { renamedTitle: result.renamedTitle })
            : translate('已上传到云文档：{arg}{name}', { arg: folder === '' ? '' : folder + '/', name }),
        result.res,
      ),
    );
  } catch (error) {
    cloud().setError(translate('上传失败：{raw}', { raw: failureText(error) }));
  }
}

/** Adds the folder typed into the new-folder field, on this machine. */
export function createCloudDir(typed: string | null, panel: PanelState): void {
  const text = (typed ?? '').trim().replace(/^\/+|\/+$/g, '');
  if (!text || text.includes('..')) return;
  if (panel.dirs().includes(text)) {
    cloud().setNotice(translate('目录「{name}」已存在', { name: text }));
    return;
  }
  const dirs = [...panel.dirs(), text];
  panel.setDirs(dirs);
  try {
    saveCloudDirs(dirs);
  } catch (error) {
    console.warn('[cloud] 保存云端目录失败', error);
  }
  cloud().setNotice(translate('已新建云端目录：{name}', { name: text }));
}

/** Removes a stored empty folder, on this machine. */
export function removeCloudDir(dir: string, panel: PanelState): void {
  const dirs = panel.dirs().filter((name) => name !== dir);
  panel.setDirs(dirs);
  try {
    saveCloudDirs(dirs);
  } catch (error) {
    console.warn('[cloud] 保存云端目录失败', error);
  }
}
