// @vitest-environment node
/// <reference types="node" />
// The interface's folders form layers: a module imports only from its own folder and the layers
// beneath it, so a change in the root view never ripples down into the subsystems. Tests and their
// helpers are aside, as they may reach across to set a scene.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, normalize, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

/** Bottom up; the folders of one layer do not import each other. */
const LAYERS: readonly (readonly string[])[] = [
  ['bridge', 'i18n'],
  ['state', 'widgets'],
  ['settings'],
  ['styles'],
  ['documents'],
  ['cloud'],
  ['editor'],
  ['render'],
  ['export'],
  ['search'],
  ['update'],
  ['commands'],
  ['shell'],
  ['main.tsx'],
];

const root = dirname(fileURLToPath(import.meta.url));
const layerOf = new Map(LAYERS.flatMap((folders, rank) => folders.map((folder) => [folder, rank] as const)));
const isAside = (name: string) => /\.test\.tsx?$/.test(name) || name === 'testing.tsx';
const specifiers =
  /(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)|^\s*import\s*['"]([^'"]+)['"]/gm;

/** The folder under the interface's source a path lies in, or the file itself at the top. */
const folderOf = (path: string) => relative(root, path).split(sep)[0] ?? '';

function modules(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return modules(path);
    return /\.tsx?$/.test(entry.name) && !isAside(entry.name) ? [path] : [];
  });
}

/** Every import of one folder from another, as "from → to (file)". */
function crossings(): { from: string; to: string; file: string }[] {
  return modules(root).flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(specifiers)]
      .map((match) => match[1] ?? match[2] ?? match[3] ?? '')
      .filter((spec) => spec.startsWith('.'))
      .map((spec) => ({ from: folderOf(file), to: folderOf(normalize(join(dirname(file), spec))), file: relative(root, file) }))
      .filter(({ from, to }) => from !== to),
  );
}

describe('the layers of the interface', () => {
  const found = crossings();

  it('places every folder in a layer', () => {
    const folders = new Set(found.flatMap(({ from, to }) => [from, to]));
    expect([...folders].filter((folder) => !layerOf.has(folder))).toEqual([]);
  });

  it('imports only downward: nothing from its own layer or above', () => {
    const upward = found
      .filter(({ from, to }) => (layerOf.get(to) ?? Infinity) >= (layerOf.get(from) ?? -Infinity))
      .map(({ from, to, file }) => `${from} → ${to} (${file})`);
    expect(upward).toEqual([]);
  });
});
