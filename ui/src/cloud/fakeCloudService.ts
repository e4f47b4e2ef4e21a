// An in-memory cloud document store behind the cloud command wrappers, for tests of the interface's
// cloud code. Keys follow the store's rule closely enough for tests: the path, "\" as "/", trimmed and
// lower-cased.
import { vi } from 'vitest';
import type { CloudDoc, CloudDocBody, CloudQuota, DocAssetRef, UploadResult } from '../bridge';

export interface StoredDoc {
  title: string;
  rel_path: string;
  content: string;
  rev: number;
  assets: DocAssetRef[];
}

export const cloud = {
  docs: new Map<string, StoredDoc>(),
  quota: { limit_bytes: 0, used_bytes: 0, free_bytes: 0 } as CloudQuota,
  /** A failure every download answers with, when set (for example "服务端返回 500"). */
  downloadFailure: null as string | null,
  uploadFailure: null as string | null,
  cacheDir: '/data/cloud-docs',
};

export const keyOf = (relPath: string) => 'k:' + relPath.replace(/\\/g, '/').trim().toLowerCase();

export function putDoc(relPath: string, content: string, assets: DocAssetRef[] = []): string {
  const key = keyOf(relPath);
  cloud.docs.set(key, { title: relPath.replace(/^.*\//, '').replace(/\.md$/i, ''), rel_path: relPath, content, rev: 1, assets });
  return key;
}

export function resetCloud(): void {
  cloud.docs.clear();
  cloud.quota = { limit_bytes: 0, used_bytes: 0, free_bytes: 0 };
  cloud.downloadFailure = null;
  cloud.uploadFailure = null;
}

const listed = (key: string, doc: StoredDoc): CloudDoc => ({
  doc_key: key,
  title: doc.title,
  rel_path: doc.rel_path,
  rev: doc.rev,
  size_bytes: doc.content.length,
  content_sha: 'sha:' + doc.content,
  updated_at: '2026-03-01T06:05:00Z',
});

export const fakeCloudCommands = {
  cloudDocKey: vi.fn(async (relPath: string) => keyOf(relPath)),
  cloudContentSha: vi.fn(async (content: string) => 'sha:' + content),
  cloudCacheDir: vi.fn(async () => cloud.cacheDir),
  cloudQuota: vi.fn(async () => cloud.quota),
  cloudListDocs: vi.fn(async () => [...cloud.docs].map(([key, doc]) => listed(key, doc))),
  cloudDownloadDoc: vi.fn(async (docKey: string, _destPath?: string | null, _workspaceRoot?: string | null) => {
    if (cloud.downloadFailure) throw new Error(cloud.downloadFailure);
    const doc = cloud.docs.get(docKey);
    if (!doc) throw new Error('服务端返回 404');
    return { ...listed(docKey, doc), content: doc.content, assets: doc.assets } satisfies CloudDocBody;
  }),
  cloudUploadDoc: vi.fn(
    async (
      relPath: string,
      title: string,
      content: string,
      _workspaceRoot?: string | null,
      _docDir?: string | null,
      assetsJson?: unknown,
    ): Promise<UploadResult> => {
      if (cloud.uploadFailure) throw new Error(cloud.uploadFailure);
      const key = keyOf(relPath);
      const old = cloud.docs.get(key);
      if (old && old.content === content) return { doc_key: key, rev: old.rev, unchanged: true };
      const assets = Array.isArray(assetsJson) ? (assetsJson as DocAssetRef[]) : [];
      cloud.docs.set(key, { title, rel_path: relPath, content, rev: (old?.rev ?? 0) + 1, assets });
      return { doc_key: key, rev: (old?.rev ?? 0) + 1, unchanged: false };
    },
  ),
  cloudDeleteDoc: vi.fn(async (docKey: string) => {
    if (!cloud.docs.delete(docKey)) throw new Error('服务端返回 404');
    return null;
  }),
};

/** The mock factory of './invokeCloud' (or '../cloud/invokeCloud'): the real module with the store faked. */
export async function fakeInvokeCloud(original: () => Promise<typeof import('./invokeCloud')>) {
  return { ...(await original()), ...fakeCloudCommands };
}
