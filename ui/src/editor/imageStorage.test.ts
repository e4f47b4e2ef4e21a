import { beforeEach, describe, expect, it, vi } from 'vitest';

// The file family over an in-memory disk: folders are a set, files a map of path to bytes. A path under
// a folder named "readonly" refuses every write, as a folder without write permission would.
const disk = vi.hoisted(() => ({ folders: new Set<string>(), files: new Map<string, Uint8Array>() }));
vi.mock('../bridge', () => {
  const parent = (path: string) => path.slice(0, path.lastIndexOf('/'));
  const refuse = (path: string) => {
    if (path.includes('/readonly')) throw `failed to create ${path}: Permission denied (os error 13)`;
  };
  return {
    dialog: {},
    opener: {},
    fs: {
      readDir: async (folder: string) =>
        [...disk.files.keys()]
          .filter((path) => parent(path) === folder)
          .map((path) => ({ name: path.slice(folder.length + 1), isDirectory: false, isFile: true, isSymlink: false })),
      exists: async (path: string) => disk.folders.has(path) || disk.files.has(path),
      mkdir: async (path: string) => {
        refuse(path);
        for (let at = path; at !== ''; at = parent(at)) disk.folders.add(at);
      },
      createNewFile: async (path: string, bytes: Uint8Array) => {
        refuse(path);
        if (!disk.folders.has(parent(path))) throw `failed to create ${path}: No such file or directory (os error 2)`;
        if (disk.files.has(path)) return false;
        disk.files.set(path, bytes.slice());
        return true;
      },
    },
  };
});

import { listDirCached } from './completion';
import {
  compressImage,
  COMPRESS_THRESHOLD_BYTES,
  externalizeBase64Images,
  hasEmbeddedImage,
  relinkImages,
  resolveImageUrl,
  writeImageToAssetDir,
} from './imageStorage';

const bytes = (...values: number[]) => new Uint8Array(values);
const PNG = bytes(0x89, 0x50, 0x4e, 0x47, 1, 2, 3);

beforeEach(() => {
  disk.folders = new Set(['/home', '/home/u', '/home/u/docs', '/home/u/docs/readonly']);
  disk.files = new Map();
});

describe('writing into the asset folder', () => {
  it('makes the folder beside the document and writes the bytes unchanged', async () => {
    const result = await writeImageToAssetDir('/home/u/docs/我的 笔记.md', 'image-1.png', PNG, 'image/png', 'assetDir');
    expect(result).toEqual({ url: '我的 笔记.assets/image-1.png' });
    expect(disk.files.get('/home/u/docs/我的 笔记.assets/image-1.png')).toEqual(PNG);
  });

  it('the stored image shows in path completion at once, not after the folder listing expires', async () => {
    const folder = '/home/u/docs/a.assets';
    disk.folders.add(folder);
    expect(await listDirCached(folder)).toEqual([]);
    await writeImageToAssetDir('/home/u/docs/a.md', 'image-x.png', PNG, 'image/png', 'assetDir');
    expect(await listDirCached(folder)).toEqual([{ name: 'image-x.png', isDir: false }]);
  });

  it('never replaces an existing file: a taken name gets -1, -2 before the extension', async () => {
    const doc = '/home/u/docs/a.md';
    const urls = [];
    for (const marker of [1, 2, 3]) {
      urls.push((await writeImageToAssetDir(doc, 'image-x.png', bytes(marker), 'image/png', 'assetDir')).url);
    }
    expect(urls).toEqual(['a.assets/image-x.png', 'a.assets/image-x-1.png', 'a.assets/image-x-2.png']);
    expect([...disk.files.values()]).toEqual([bytes(1), bytes(2), bytes(3)]);
  });

  it('embeds the image when the folder cannot be written, with the reason', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const result = await writeImageToAssetDir('/home/u/docs/readonly/a.md', 'i.png', PNG, 'image/png', 'original');
    expect(result).toEqual({
      url: 'data:image/png;base64,iVBORwECAw==',
      degradedFrom: 'original',
      error: 'failed to create /home/u/docs/readonly/a.assets: Permission denied (os error 13)',
    });
    expect(disk.files.size).toBe(0);
  });
});

describe('resolving the link by strategy', () => {
  const request = { fileName: 'image-x.png', mime: 'image/png', bytes: PNG };
  it.each([
    { strategy: 'base64', docPath: '/home/u/docs/a.md', originalPath: '/p/s.png', url: 'data:image/png;base64,iVBORwECAw==' },
    { strategy: 'original', docPath: '/home/u/docs/a.md', originalPath: '/p/s.png', url: '/p/s.png' },
    { strategy: 'original', docPath: '/home/u/docs/a.md', originalPath: null, url: 'a.assets/image-x.png', degradedFrom: 'original' },
    { strategy: 'assetDir', docPath: '/home/u/docs/a.md', originalPath: null, url: 'a.assets/image-x.png' },
    { strategy: 'assetDir', docPath: null, originalPath: null, url: 'data:image/png;base64,iVBORwECAw==', degradedFrom: 'assetDir' },
    { strategy: 'original', docPath: null, originalPath: null, url: 'data:image/png;base64,iVBORwECAw==', degradedFrom: 'original' },
  ] as const)('$strategy with document $docPath and original $originalPath', async ({ url, degradedFrom, ...rest }) => {
    const result = await resolveImageUrl({ ...request, ...rest });
    expect(result).toEqual(degradedFrom ? { url, degradedFrom } : { url });
  });
});

describe('re-encoding', () => {
  // The engine's decoder and canvas: `encoded` is what the canvas answers for a WebP request.
  function engineAnswering(encoded: Blob | null) {
    vi.stubGlobal('createImageBitmap', async () => ({ width: 4, height: 3, close() {} }));
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage() {} } as never);
    const toBlob = vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((done) => done(encoded));
    return toBlob;
  }
  const large = new Uint8Array(COMPRESS_THRESHOLD_BYTES + 5000).fill(7);
  // The test environment's blobs cannot hand out their bytes; the engine's can.
  const encodedAs = (content: Uint8Array, type: string) =>
    Object.assign(new Blob([content as Uint8Array<ArrayBuffer>], { type }), { arrayBuffer: async () => content.buffer });

  it('keeps small images, GIF, SVG and WebP without asking the engine', async () => {
    const toBlob = engineAnswering(encodedAs(new Uint8Array(10), 'image/webp'));
    for (const [input, mime] of [
      [new Uint8Array(COMPRESS_THRESHOLD_BYTES - 1), 'image/png'],
      [large, 'image/gif'],
      [large, 'image/svg+xml'],
      [large, 'image/webp'],
    ] as const) {
      const result = await compressImage(input, mime);
      expect(result.bytes).toBe(input);
      expect(result).toMatchObject({ mime, compressed: false });
    }
    expect(toBlob).not.toHaveBeenCalled();
  });

  it('keeps the original bytes when the engine answers PNG for a WebP request', async () => {
    engineAnswering(encodedAs(new Uint8Array(100), 'image/png'));
    const result = await compressImage(large, 'image/png');
    expect(result.bytes).toBe(large);
    expect(result).toMatchObject({ mime: 'image/png', compressed: false });
  });

  it('keeps the original when WebP is not smaller, and takes WebP when it is', async () => {
    engineAnswering(encodedAs(new Uint8Array(large.length), 'image/webp'));
    expect((await compressImage(large, 'image/png')).bytes).toBe(large);

    const toBlob = engineAnswering(encodedAs(bytes(1, 2, 3), 'image/webp'));
    expect(await compressImage(large, 'image/bmp')).toEqual({ bytes: bytes(1, 2, 3), mime: 'image/webp', compressed: true });
    expect(toBlob.mock.calls[0]!.slice(1)).toEqual(['image/webp', 0.82]);
  });

  it('keeps the original when the engine cannot decode it', async () => {
    vi.stubGlobal('createImageBitmap', async () => {
      throw new DOMException('bad image', 'InvalidStateError');
    });
    expect((await compressImage(large, 'image/png')).bytes).toBe(large);
  });
});

describe('moving embedded images into files', () => {
  const doc = '/home/u/docs/a.md';
  const png = 'data:image/png;base64,iVBORw==';
  const jpeg = 'data:image/JPEG;base64,/9j/';

  it.each([
    ['![a](data:image/png;base64,iVBORw==)', true],
    ['![a](<data:image/png;base64,iVBORw==>)', true],
    ['![](data:image/gif;base64,R0lG)', true],
    ['[a](data:image/png;base64,iVBORw==)', false],
    ['![a](images/data:image.png)', false],
    ['text only', false],
  ])('%s offers moving embedded images: %s', (text, offered) => {
    expect(hasEmbeddedImage(text)).toBe(offered);
  });

  it('writes each distinct image once and relinks every occurrence', async () => {
    const text = [
      `![one](${png})`,
      `![two](<${jpeg}> "title")`,
      `![again](${png})`,
      '![charset](data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=)',
      '![text](data:text/plain;base64,aGk=)',
      `[not an image](${png})`,
    ].join('\n');
    const result = await externalizeBase64Images(doc, text);

    expect(result.count).toBe(2);
    const names = [...disk.files.keys()].map((path) => path.slice('/home/u/docs/a.assets/'.length));
    expect(names).toHaveLength(2);
    expect(names[0]).toMatch(/^image-\d{8}-\d{6}\.png$/);
    expect(names[1]).toMatch(/^image-\d{8}-\d{6}-1\.jpg$/);
    expect([...disk.files.values()]).toEqual([bytes(0x89, 0x50, 0x4e, 0x47), bytes(0xff, 0xd8, 0xff)]);
    expect(result.content).toBe(
      [
        `![one](a.assets/${names[0]})`,
        `![two](<a.assets/${names[1]}> "title")`,
        `![again](a.assets/${names[0]})`,
        '![charset](data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=)',
        '![text](data:text/plain;base64,aGk=)',
        `[not an image](a.assets/${names[0]})`,
      ].join('\n'),
    );
    expect(result.savedChars).toBe(text.length - result.content.length);
  });

  it('leaves the text alone when there is nothing to move or nothing could be written', async () => {
    const plain = '# Title\n\n![a](a.png)';
    expect(await externalizeBase64Images(doc, plain)).toMatchObject({ count: 0, content: plain, savedChars: 0 });
    expect(disk.folders.has('/home/u/docs/a.assets')).toBe(false);

    vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = '![x](data:image/png;base64,@@@@)';
    expect(await externalizeBase64Images(doc, broken)).toMatchObject({ count: 0, content: broken, savedChars: 0 });
    expect(disk.files.size).toBe(0);
  });

  it('fails as a whole when the asset folder cannot be made', async () => {
    await expect(externalizeBase64Images('/home/u/docs/readonly/a.md', `![x](${png})`)).rejects.toMatch(
      'Permission denied',
    );
  });

  it('relinks a text that was edited while the files were written', async () => {
    const result = await externalizeBase64Images(doc, `![x](${png})`);
    const edited = `typed meanwhile\n![x](${png})\nmore`;
    expect(relinkImages(edited, result.links)).toBe(`typed meanwhile\n${result.content}\nmore`);
  });

  it('a data URL that begins a longer one leaves the longer one to its own file', () => {
    const short = 'data:image/png;base64,AAAA';
    const links = new Map([
      [short, 'a.assets/short.png'],
      [`${short}BB`, 'a.assets/long.png'],
    ]);
    expect(relinkImages(`![s](${short}) ![l](${short}BB)`, links)).toBe('![s](a.assets/short.png) ![l](a.assets/long.png)');
  });
});
