import { beforeEach, expect, it, vi } from 'vitest';
import { createNewFile, readFile, writeFile } from './fs';

// File bytes travel as a raw body after the JSON arguments and one zero byte, never as JSON numbers.
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
});

function bodyBytes(body: unknown): number[] {
  if (!(body instanceof Uint8Array)) throw new Error(`expected a byte array body, got ${typeof body}`);
  return [...body];
}

const json = (text: string) => new Response(text, { headers: { 'Content-Type': 'application/json' } });

it.each([
  { label: 'an image with zero bytes inside', bytes: [0x89, 0x50, 0x4e, 0x47, 0, 0, 0xff] },
  { label: 'an empty file', bytes: [] },
])('writeFile sends $label raw after the arguments', async ({ bytes }) => {
  fetchMock.mockResolvedValue(json('null'));
  await writeFile('/文档/a.png', new Uint8Array(bytes));
  const [url, init] = fetchMock.mock.calls[0]!;
  expect(url).toBe('ipc://localhost/fs%7Cwrite_file');
  const head = [...new TextEncoder().encode('{"path":"/文档/a.png"}')];
  expect(bodyBytes(init?.body)).toEqual([...head, 0, ...bytes]);
});

it('readFile resolves the raw answer as bytes', async () => {
  fetchMock.mockResolvedValue(
    new Response(new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0]), { headers: { 'Content-Type': 'application/octet-stream' } }),
  );
  expect([...(await readFile('/a.md'))]).toEqual([0xef, 0xbb, 0xbf, 0x61, 0]);
});

it('readFile rejects an answer that carries no bytes instead of handing JSON on as a file', async () => {
  fetchMock.mockResolvedValue(json('[97, 98]'));
  await expect(readFile('/a.md')).rejects.toBe('fs|read_file answered no bytes for /a.md');
});

it('a refused path rejects with the native text unchanged', async () => {
  fetchMock.mockResolvedValue(new Response('"forbidden path: /usr/a.md"', { status: 400, headers: { 'Content-Type': 'application/json' } }));
  await expect(writeFile('/usr/a.md', new Uint8Array([1]))).rejects.toBe('forbidden path: /usr/a.md');
});

it.each([
  { answer: new Response('null', { headers: { 'Content-Type': 'application/json' } }), result: true },
  { answer: new Response('"failed to create /d/a.png: Datei existiert bereits (os error 17)"', { status: 400 }), result: false },
])('createNewFile asks for exclusive creation and answers $result', async ({ answer, result }) => {
  fetchMock.mockResolvedValue(answer);
  expect(await createNewFile('/d/a.png', new Uint8Array([1]))).toBe(result);
  const head = [...new TextEncoder().encode('{"path":"/d/a.png","createNew":true}')];
  expect(bodyBytes(fetchMock.mock.calls[0]![1]?.body)).toEqual([...head, 0, 1]);
});

it('createNewFile rejects for failures other than a taken name', async () => {
  fetchMock.mockResolvedValue(new Response('"failed to create /d/a.png: Permission denied (os error 13)"', { status: 400 }));
  await expect(createNewFile('/d/a.png', new Uint8Array([1]))).rejects.toBe('failed to create /d/a.png: Permission denied (os error 13)');
});
