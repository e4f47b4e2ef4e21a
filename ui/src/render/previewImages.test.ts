import { describe, expect, it } from 'vitest';
import { assetUrl, resolvePreviewImages } from './previewImages';

describe('local images with a query or a fragment', () => {
  it.each([
    ['a query', 'pic.png?v=2', '/d/pic.png', 'pic.png'],
    ['a fragment', 'pic.png#top', '/d/pic.png', 'pic.png'],
    ['both, after escapes', 'img/a%20b.png?v=2#x', '/d/img/a b.png', 'img/a b.png'],
    ['an absolute path', '/home/u/pic.png?1', '/home/u/pic.png', '/home/u/pic.png'],
  ])('%s loads the file itself', (_name, src, path, shownName) => {
    const div = document.createElement('div');
    const img = document.createElement('img');
    img.setAttribute('src', src);
    div.append(img);
    resolvePreviewImages(div, '/d');
    expect(img.getAttribute('src')).toBe(assetUrl(path));
    img.dispatchEvent(new Event('error'));
    expect(img.alt).toBe(`图片加载失败：${shownName}`);
  });
});
