// The autosave of a tab that came from the cloud store: the local file is written like any save, then
// the text goes up to the cloud copy. One upload per document key at a time. A failed upload is shown
// once, marks the document as not in the cloud, and is tried again on a timer as well as on the next
// pause in typing.
import { failureText } from '../bridge/errors';
import { dirName } from '../documents/paths';
import { markWritten, writeTabText } from '../documents/saving';
import { useTabStore, type Tab } from '../documents/tabStore';
import { translate } from '../i18n';
import { useCloudStore } from './cloudStore';
import { cloudDocKey, cloudUploadDoc } from './invokeCloud';

/** How long a failed automatic upload waits to be tried again when no pause in typing tries first. */
export const AUTO_UPLOAD_RETRY_MS = 20_000;

// The keys whose upload runs now, each with the promise that ends when it is released.
const held = new Map<string, Promise<void>>();
// Tabs whose save attempt met a running upload of their key: they try again once it ends.
const retry = new Set<string>();
// Tabs whose upload failed, each with the timer that tries it again.
const retryTimers = new Map<string, ReturnType<typeof setTimeout>>();

function stopRetryTimer(id: string): void {
  clearTimeout(retryTimers.get(id));
  retryTimers.delete(id);
}

/** Reports a failed upload of tab `id`, once until one succeeds again, and tries it again later. */
function uploadFailed(id: string, key: string, error: unknown): void {
  console.warn('[cloudAutoSave] 上传失败，将在下次编辑停顿重试', error);
  const cloud = useCloudStore.getState();
  if (!cloud.unsynced.includes(key)) {
    cloud.setUnsynced(key, true);
    cloud.setError(translate('自动上传到云端失败，稍后将重试：{raw}', { raw: failureText(error) }));
  }
  stopRetryTimer(id);
  retryTimers.set(
    id,
    setTimeout(() => {
      retryTimers.delete(id);
      const tab = useTabStore.getState().tabs.find((candidate) => candidate.id === id);
      if (tab?.dirty && tab.cloudDocKey) void cloudAutoSave(tab);
    }, AUTO_UPLOAD_RETRY_MS),
  );
}

/** Whether an upload of the document `key` runs now. */
export const isUploading = (key: string) => held.has(key);

/**
 * Runs `work` holding the upload lock of every key in `keys`, after the uploads running for them have
 * ended; an automatic upload of those keys waits (and is tried again) meanwhile.
 */
export async function withUploadLocks<T>(keys: readonly string[], work: () => Promise<T>): Promise<T> {
  const unique = [...new Set(keys)];
  while (unique.some((key) => held.has(key))) {
    await Promise.all(unique.map((key) => held.get(key)));
  }
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  for (const key of unique) held.set(key, released);
  try {
    return await work();
  } finally {
    for (const key of unique) held.delete(key);
    release();
    for (const key of unique) retryWaiting(key);
  }
}

function retryWaiting(key: string): void {
  for (const id of [...retry]) {
    const tab = useTabStore.getState().tabs.find((candidate) => candidate.id === id);
    if (tab?.cloudDocKey !== key) continue;
    retry.delete(id);
    if (tab.dirty) void cloudAutoSave(tab);
  }
}

/** The cloud title of a file name: without a final ".md" in any letter case. */
export const cloudTitle = (name: string) => name.replace(/\.md$/i, '');

/** Where the tab's document lies in the store: the listed path of its key, else its file name. */
export const storePathOfKey = (key: string, name: string) =>
  useCloudStore.getState().docs.find((doc) => doc.doc_key === key)?.rel_path ?? name;

/**
 * Writes the tab to its file and uploads it; true once the cloud copy holds the text and the tab is
 * marked saved. The tab is marked saved only while it still holds the uploaded text, and an upload
 * only goes to the tab's own key: a store path that names another document leaves the tab unsaved.
 */
export async function cloudAutoSave(tab: Tab): Promise<boolean> {
  const key = tab.cloudDocKey;
  const path = tab.path;
  if (!key || !path) return false;
  if (held.has(key)) {
    retry.add(tab.id);
    return false;
  }
  return withUploadLocks([key], async () => {
    const text = tab.content;
    try {
      if (!(await writeTabText(tab, path, text, 'auto'))) return false;
      const relPath = storePathOfKey(key, tab.name);
      const pathKey = await cloudDocKey(relPath);
      if (pathKey !== key) {
        console.warn('[cloudAutoSave] doc_key 漂移', key, pathKey);
        void useCloudStore.getState().refreshDocs(true);
        return false;
      }
      const result = await cloudUploadDoc(relPath, cloudTitle(tab.name), text, null, dirName(path));
      if (result.doc_key !== key) console.warn('[cloudAutoSave] doc_key 漂移', key, result.doc_key);
      markWritten(tab.id, path, text);
      stopRetryTimer(tab.id);
      useCloudStore.getState().setUnsynced(key, false);
      return true;
    } catch (error) {
      uploadFailed(tab.id, key, error);
      return false;
    }
  });
}
