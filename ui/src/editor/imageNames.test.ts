import { describe, expect, it } from 'vitest';
import {
  assetDirOf,
  buildImageMarkdown,
  extensionForMime,
  fromBase64,
  generateImageName,
  isImageFile,
  joinAssetPath,
  mimeForPath,
  numberedName,
  relativeImageUrl,
  toDataUrl,
} from './imageNames';

describe('asset folder and relative link of a document', () => {
  it.each([
    { doc: '/home/u/notes/plan.final.md', folder: '/home/u/notes/plan.final.assets', link: 'plan.final.assets/a.png' },
    { doc: '/home/u/我的 笔记.md', folder: '/home/u/我的 笔记.assets', link: '我的 笔记.assets/a.png' },
    { doc: '/home/u/会议纪要.markdown', folder: '/home/u/会议纪要.assets', link: '会议纪要.assets/a.png' },
    { doc: '/home/u/README', folder: '/home/u/README.assets', link: 'README.assets/a.png' },
    { doc: '/home/u/.notes.md', folder: '/home/u/.notes.assets', link: '.notes.assets/a.png' },
    { doc: 'D:\\notes\\plan.final.md', folder: 'D:\\notes\\plan.final.assets', link: 'plan.final.assets/a.png' },
    { doc: 'plan.md', folder: 'plan.assets', link: 'plan.assets/a.png' },
  ])('$doc', ({ doc, folder, link }) => {
    expect(assetDirOf(doc)).toBe(folder);
    expect(relativeImageUrl(doc, 'a.png')).toBe(link);
  });

  it.each([
    ['/d/a.assets', 'x.png', '/d/a.assets/x.png'],
    ['/d/a.assets/', 'x.png', '/d/a.assets/x.png'],
    ['D:\\d\\a.assets', 'x.png', 'D:\\d\\a.assets\\x.png'],
  ])('joins %s and %s', (folder, name, path) => expect(joinAssetPath(folder, name)).toBe(path));
});

describe('image names', () => {
  const at = new Date(2026, 0, 5, 9, 7, 3);

  it.each([
    { mime: 'image/png', index: 0, name: 'image-20260105-090703.png' },
    { mime: 'image/png', index: 1, name: 'image-20260105-090703-1.png' },
    { mime: 'image/jpeg', index: 2, name: 'image-20260105-090703-2.jpg' },
    { mime: 'image/svg+xml', index: 0, name: 'image-20260105-090703.svg' },
    { mime: 'image/x-icon', index: 0, name: 'image-20260105-090703.ico' },
    { mime: 'image/tiff', index: 0, name: 'image-20260105-090703.png' },
    { mime: '', index: 0, name: 'image-20260105-090703.png' },
  ])('$mime at index $index is $name', ({ mime, index, name }) => {
    expect(generateImageName(mime, index, at)).toBe(name);
  });

  it('a taken name gets -1, -2, ... before its extension, also after an index', () => {
    expect([0, 1, 2].map((n) => numberedName('image-20260105-090703.png', n))).toEqual([
      'image-20260105-090703.png',
      'image-20260105-090703-1.png',
      'image-20260105-090703-2.png',
    ]);
    expect(numberedName('image-20260105-090703-1.png', 1)).toBe('image-20260105-090703-1-1.png');
    expect(numberedName('noext', 3)).toBe('noext-3');
  });

  it.each([
    ['image/png', 'png'],
    ['image/jpeg', 'jpg'],
    ['image/gif', 'gif'],
    ['image/webp', 'webp'],
    ['image/bmp', 'bmp'],
    ['image/avif', 'avif'],
    ['application/octet-stream', 'png'],
  ])('the extension of %s is %s', (mime, extension) => expect(extensionForMime(mime)).toBe(extension));

  it.each([
    ['/p/a.PNG', 'image/png'],
    ['/p/a.jpeg', 'image/jpeg'],
    ['/p/a.JPG', 'image/jpeg'],
    ['/p/a.svg', 'image/svg+xml'],
    ['/p/a.ico', 'image/png'],
    ['/p/noext', 'image/png'],
  ])('a picked %s is %s', (path, mime) => expect(mimeForPath(path)).toBe(mime));

  it.each([
    ['', 'image/png', true],
    ['shot', 'image/heic', true],
    ['photo.JPG', '', true],
    ['icon.ico', 'application/octet-stream', true],
    ['notes.md', 'text/markdown', false],
    ['archive.png.zip', '', false],
    ['png', '', false],
  ])('isImageFile(%j, %j) is %s', (name, mime, expected) => expect(isImageFile(name, mime)).toBe(expected));
});

describe('image links', () => {
  it.each([
    { alt: '', url: 'a.assets/image-1.png', link: '![image](a.assets/image-1.png)' },
    { alt: '  logo ', url: 'a.png', link: '![logo](a.png)' },
    { alt: '', url: '我的 笔记.assets/image-1.png', link: '![image](<我的 笔记.assets/image-1.png>)' },
    { alt: '', url: 'plan(1).assets/x.png', link: '![image](<plan(1).assets/x.png>)' },
    { alt: '', url: '<already wrapped.png>', link: '![image](<already wrapped.png>)' },
    { alt: '', url: '/home/u/Pictures/shot.png', link: '![image](/home/u/Pictures/shot.png)' },
    { alt: '', url: 'data:image/png;base64,iVBO', link: '![image](data:image/png;base64,iVBO)' },
  ])('$url', ({ alt, url, link }) => expect(buildImageMarkdown(alt, url)).toBe(link));

  it('data URLs carry the bytes in standard base64, also for images far larger than one call can spread', () => {
    expect(toDataUrl(new Uint8Array([0xfb, 0xff, 0x00]), 'image/gif')).toBe('data:image/gif;base64,+/8A');
    const large = new Uint8Array(300_000).map((_, i) => (i * 7) % 256);
    const url = toDataUrl(large, 'image/png');
    expect(Buffer.from(url.slice('data:image/png;base64,'.length), 'base64').equals(large)).toBe(true);
    expect(Buffer.from(fromBase64(Buffer.from(large).toString('base64'))).equals(large)).toBe(true);
  });
});
