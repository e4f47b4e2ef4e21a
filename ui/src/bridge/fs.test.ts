import { expect, it } from 'vitest';
import { fails, stubCommands } from './fakeChannel';
import { createNewFile, readFile, writeFile } from './fs';

// File bytes travel as the call's byte part beside the JSON arguments, never as JSON numbers.

it.each([
  { label: 'an image with zero bytes inside', bytes: [0x89, 0x50, 0x4e, 0x47, 0, 0, 0xff] },
  { label: 'an empty file', bytes: [] },
])('writeFile sends $label as the byte part beside the arguments', async ({ bytes }) => {
  const calls = stubCommands({ 'fs|write_file': () => null });
  await writeFile('/文档/a.png', new Uint8Array(bytes));
  expect(calls).toStrictEqual([{ name: 'fs|write_file', args: { path: '/文档/a.png' }, bytes: new Uint8Array(bytes) }]);
});

it('readFile resolves the raw answer as bytes', async () => {
  stubCommands({ 'fs|read_file': () => new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0]) });
  expect([...(await readFile('/a.md'))]).toEqual([0xef, 0xbb, 0xbf, 0x61, 0]);
});

it('readFile rejects an answer that carries no bytes instead of handing JSON on as a file', async () => {
  stubCommands({ 'fs|read_file': () => [97, 98] });
  await expect(readFile('/a.md')).rejects.toBe('fs|read_file answered no bytes for /a.md');
});

it('a refused path rejects with the native text unchanged', async () => {
  stubCommands({ 'fs|write_file': fails('forbidden path: /usr/a.md') });
  await expect(writeFile('/usr/a.md', new Uint8Array([1]))).rejects.toBe('forbidden path: /usr/a.md');
});

it.each([
  { answer: () => null, result: true },
  { answer: fails('failed to create /d/a.png: Datei existiert bereits (os error 17)'), result: false },
])('createNewFile asks for exclusive creation and answers $result', async ({ answer, result }) => {
  const calls = stubCommands({ 'fs|write_file': answer });
  expect(await createNewFile('/d/a.png', new Uint8Array([1]))).toBe(result);
  expect(calls).toStrictEqual([{ name: 'fs|write_file', args: { path: '/d/a.png', createNew: true }, bytes: new Uint8Array([1]) }]);
});

it('createNewFile rejects for failures other than a taken name', async () => {
  stubCommands({ 'fs|write_file': fails('failed to create /d/a.png: Permission denied (os error 13)') });
  await expect(createNewFile('/d/a.png', new Uint8Array([1]))).rejects.toBe('failed to create /d/a.png: Permission denied (os error 13)');
});
