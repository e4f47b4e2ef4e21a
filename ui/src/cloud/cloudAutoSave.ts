// The autosave of a tab that came from the cloud store: the local file is written like any save, then
// the text goes up to the cloud copy. One upload per document key at a time.
import { dirName } from '../documents/paths';
import { markWritten, writeTabText } from '../documents/saving';
import type { Tab } from '../documents/tabStore';
import { useCloudStore } from './cloudStore';
import { cloudUploadDoc } from './invokeCloud';

const uploading = new Set<string>();

/** The cloud title of a file name: without a final ".md" in any letter case. */
export const cloudTitle = (name: string) => name.replace(/\.md$/i, '');

/** Writes the tab to its file and uploads it; true once the cloud copy holds the text. */
export async function cloudAutoSave(tab: Tab): Promise<boolean> {
  const key = tab.cloudDocKey;
  const path = tab.path;
  if (!key || !path || uploading.has(key)) return false;
  uploading.add(key);
  const text = tab.content;
  try {
    if (!(await writeTabText(tab, path, text, 'auto'))) return false;
    const relPath = useCloudStore.getState().docs.find((doc) => doc.doc_key === key)?.rel_path ?? tab.name;
    const result = await cloudUploadDoc(relPath, cloudTitle(tab.name), text, null, dirName(path));
    if (result.doc_key !== key) console.warn('[cloudAutoSave] doc_key 漂移', key, result.doc_key);
    markWritten(tab.id, path, text);
    return true;
  } catch (error) {
    console.warn('[cloudAutoSave] 上传失败，将在下次编辑停顿重试', error);
    return false;
  } finally {
    uploading.delete(key);
  }
}
