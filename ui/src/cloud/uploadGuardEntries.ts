// The places that put a local document into the cloud store on request: the upload command, the tab
// bar's entry and the recent list's entry, each through the upload guard and reporting through the
// shared notice. A tab opened from the cloud store goes up to its own document, never to a new one.
import { failureText } from '../bridge/errors';
import { dirName, joinPath } from '../documents/paths';
import { pathExists, readText, renamePath } from '../documents/fileAccess';
import { useRecentStore } from '../documents/recentStore';
import { flushPendingText, useTabStore, type Tab } from '../documents/tabStore';
import { useFileStore } from '../documents/fileStore';
import { translate } from '../i18n';
import { cloudTitle, storePathOfKey } from './cloudAutoSave';
import { useCloudStore } from './cloudStore';
import { cloudContentSha, cloudDocKey } from './invokeCloud';
import { relPathOf } from './relPathOf';
import { uploadGuard, withSkippedImages, type GuardRequest, type GuardedUpload } from './uploadGuard';

interface Placement {
  relPath: string;
  identityFromWorkspace: boolean;
}

/** Where a local file goes in the store: its path inside the workspace, else its file name. */
function placementOf(path: string, name: string, root: string | null): Placement {
  const inside = root ? relPathOf(root, path) : null;
  return inside !== null ? { relPath: inside, identityFromWorkspace: true } : { relPath: name, identityFromWorkspace: false };
}

/** A tab linked to a listed cloud document is that document: same path in the store, overwritten. */
function placementOfTab(tab: Pick<Tab, 'path' | 'name' | 'cloudDocKey'>, root: string | null): Placement {
  const key = tab.cloudDocKey;
  if (key && useCloudStore.getState().docs.some((doc) => doc.doc_key === key)) {
    return { relPath: storePathOfKey(key, tab.name), identityFromWorkspace: true };
  }
  return placementOf(tab.path!, tab.name, root);
}

const reportFailure = (error: unknown) =>
  useCloudStore.getState().setError(translate('上传失败：{raw}', { raw: failureText(error) }));

/** The extension of a file name from its last "." (not a leading one), or "". */
const extensionOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot) : '';
};

/**
 * Gives the local file at `oldPath` the numbered title the guard chose, keeping its extension; the
 * file is never put over another one, and open tabs and the recent list follow it.
 */
function renameLocally(oldPath: string, name: string) {
  return async (newTitle: string) => {
    const newPath = joinPath(dirName(oldPath), newTitle + extensionOf(name));
    if (await pathExists(newPath)) throw new Error(`${newPath} exists`);
    await renamePath(oldPath, newPath);
    useTabStore.getState().renamePathInTabs(oldPath, newPath);
    const recent = useRecentStore.getState();
    recent.removeFile(oldPath);
    recent.addFile(newPath);
  };
}

/** Uploads the tab (which has a path) for the upload command; reports the outcome, never rejects. */
export async function uploadCurrentDocument(
  tab: Pick<Tab, 'path' | 'name' | 'content' | 'cloudDocKey'>,
  root: string | null,
): Promise<void> {
  const cloud = useCloudStore.getState();
  const path = tab.path;
  if (!path) {
    cloud.setError(translate('文档尚未保存，无法上传'));
    return;
  }
  const place = placementOfTab(tab, root);
  let result: GuardedUpload;
  try {
    result = await uploadGuard({
      ...place,
      title: cloudTitle(tab.name),
      content: tab.content,
      workspaceRoot: root,
      docDir: dirName(path),
    });
  } catch (error) {
    reportFailure(error);
    return;
  }
  await useCloudStore.getState().refreshDocs();
  useCloudStore.getState().setNotice(
    withSkippedImages(
      result.res.unchanged
        ? translate('云端已是最新，无需上传')
        : result.renamed
          ? translate('云端已有同名文档，已存为新文档「{renamedTitle}」', { renamedTitle: result.renamedTitle })
          : translate('已上传到云文档：{name}', { name: tab.name }),
      result.res,
    ),
  );
}

/** The notice of a tab-bar or recent-list upload. */
function entryNotice(result: GuardedUpload, name: string, renamedText: string): string {
  if (result.res.unchanged) return translate('云端已是最新');
  if (result.renamed) return withSkippedImages(renamedText, result.res);
  return withSkippedImages(translate('已上传到云文档：{name}', { name }), result.res);
}

/** The tab bar's upload of tab `id`; reports the outcome, never rejects. */
export async function uploadTabToCloud(id: string): Promise<void> {
  flushPendingText();
  const tab = useTabStore.getState().tabs.find((candidate) => candidate.id === id);
  if (!tab) return;
  const root = useFileStore.getState().rootPath;
  const cloud = useCloudStore.getState();
  if (!tab.path) {
    cloud.setError(translate('请先保存文档再上传（未保存的新文件没有路径身份）'));
    return;
  }
  cloud.setError(null);
  const place = placementOfTab(tab, root);
  const request: GuardRequest = {
    ...place,
    title: cloudTitle(tab.name),
    content: tab.content,
    workspaceRoot: root,
    // Its images are linked relative to its own folder, in or out of a workspace.
    docDir: dirName(tab.path),
    onLocalRename: renameLocally(tab.path, tab.name),
  };
  try {
    const result = await uploadGuard(request);
    await useCloudStore.getState().refreshDocs();
    useCloudStore.getState().setNotice(
      entryNotice(
        result,
        tab.name,
        translate('云端已有同名文档，本地已重命名为「{renamedTitle}」并上传', { renamedTitle: result.renamedTitle }),
      ),
    );
  } catch (error) {
    reportFailure(error);
  }
}

/** The recent list's upload of the file at `path`; reports the outcome, never rejects. */
export async function uploadRecentFile(path: string, name: string): Promise<void> {
  useCloudStore.getState().setError(null);
  try {
    const { text } = await readText(path);
    const root = useFileStore.getState().rootPath;
    const result = await uploadGuard({
      ...placementOf(path, name, root),
      title: cloudTitle(name),
      content: text,
      workspaceRoot: root,
      docDir: dirName(path),
      onLocalRename: renameLocally(path, name),
    });
    await useCloudStore.getState().refreshDocs();
    const dot = name.lastIndexOf('.');
    const arg = dot >= 0 ? name.slice(dot) : '.md';
    useCloudStore.getState().setNotice(
      entryNotice(
        result,
        name,
        translate('云端已有同名文档，本地已重命名为「{renamedTitle}{arg}」并上传', { renamedTitle: result.renamedTitle, arg }),
      ),
    );
  } catch (error) {
    reportFailure(error);
  }
}

/**
 * The recent files whose text is already the cloud copy's: those of `paths` whose key is listed with
 * the hash of the file's text. A file that cannot be keyed, read or hashed is left out.
 */
export async function filesInCloud(entries: readonly { path: string; name: string }[]): Promise<Set<string>> {
  const found = new Set<string>();
  const { profile, docs } = useCloudStore.getState();
  if (!profile || entries.length === 0) return found;
  const shaOf = new Map(docs.map((doc) => [doc.doc_key, doc.content_sha]));
  const root = useFileStore.getState().rootPath;
  for (const entry of entries) {
    try {
      const key = await cloudDocKey((root ? relPathOf(root, entry.path) : null) ?? entry.name);
      const listed = shaOf.get(key);
      if (listed === undefined) continue;
      const { text } = await readText(entry.path);
      if ((await cloudContentSha(text)) === listed) found.add(entry.path);
    } catch {
      // Not known to be in the cloud.
    }
  }
  return found;
}
