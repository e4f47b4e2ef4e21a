// Images in the preview that name a local file load through the asset address of the program.
import { translate } from '../i18n';

// Addresses the page loads as they are; a single "/" is a local absolute path, "//" a network address.
const LEFT_ALONE = /^(?:https?:|data:|asset:|file:|zuvra:|blob:|\/\/)/i;

/** The asset address of an absolute local path. */
export const assetUrl = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

function cleanSource(src: string): string {
  // A query or fragment (`pic.png?v=2`, a cache breaker) is part of the address, not of the file's name.
  const text = src.replace(/[?#][\s\S]*$/, '').replace(/^\.\//, '').replaceAll('\\', '/');
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** Points every local image in `container` at its file, relative ones at the document's folder. */
export function resolvePreviewImages(container: ParentNode, folder: string | null): void {
  for (const img of container.querySelectorAll('img')) {
    const src = img.getAttribute('src') ?? '';
    if (src === '' || LEFT_ALONE.test(src)) continue;
    try {
      const clean = cleanSource(src);
      let path: string;
      if (clean.startsWith('/')) path = clean;
      else if (folder) path = `${folder.replace(/\/+$/, '')}/${clean}`;
      else continue;
      // A new address always starts a new load, so the image is loading now whatever its old one did.
      {
        img.classList.add('img-loading');
        img.alt = translate('正在加载：{clean}', { clean });
        img.addEventListener('load', () => img.classList.remove('img-loading'), { once: true });
        img.addEventListener(
          'error',
          () => {
            img.classList.remove('img-loading');
            img.classList.add('img-missing');
            img.alt = translate('图片加载失败：{clean}', { clean });
          },
          { once: true },
        );
      }
      img.src = assetUrl(path);
    } catch (error) {
      console.warn('[preview] 图片路径解析失败', src, error);
    }
  }
}
