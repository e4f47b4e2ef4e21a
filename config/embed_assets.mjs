// Build step: packs the interface build output (ui/dist) into the program.
//
// Writes into the output folder:
//   assets.bin        every distinct file compressed as one brotli stream, back to back
//   asset_index.inc   C++ initializer rows {key, offset, compressed size, original size}
//   script_hashes.inc C++ initializer rows with the CSP hash source of every embedded script
//
// Identical files share one stored value. Usage: node embed_assets.mjs <dist folder> <output folder>
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [distDir, outDir] = process.argv.slice(2);
if (!distDir || !outDir) {
  console.error('usage: node embed_assets.mjs <dist folder> <output folder>');
  process.exit(2);
}
if (!existsSync(join(distDir, 'index.html'))) {
  console.error(`[embed] ${distDir}/index.html is missing: build the interface first`);
  process.exit(1);
}

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? listFiles(full) : [full];
  });
}

const cxxString = (s) => JSON.stringify(s); // a JSON string of ASCII/UTF-8 is a valid C++ literal here

const files = listFiles(distDir)
  .map((full) => ({ full, key: '/' + relative(distDir, full).split(sep).join('/') }))
  .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));

const blobs = [];
const byDigest = new Map();
let offset = 0;
const rows = [];
const hashes = [];
for (const { full, key } of files) {
  if (/[\\"\n]/.test(key)) throw new Error(`unsupported file name ${key}`);
  const bytes = readFileSync(full);
  const digest = createHash('sha256').update(bytes).digest();
  const id = digest.toString('hex');
  let stored = byDigest.get(id);
  if (!stored) {
    const packed = brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    });
    stored = { offset, packedSize: packed.length, size: bytes.length };
    byDigest.set(id, stored);
    blobs.push(packed);
    offset += packed.length;
  }
  rows.push(`{${cxxString(key)}, ${stored.offset}u, ${stored.packedSize}u, ${stored.size}u},`);
  if (key.endsWith('.js')) hashes.push(`${cxxString(`'sha256-${digest.toString('base64')}'`)},`);
}

mkdirSync(outDir, { recursive: true });
writeIfChanged(join(outDir, 'assets.bin'), Buffer.concat(blobs));
writeIfChanged(join(outDir, 'asset_index.inc'), rows.join('\n') + '\n');
writeIfChanged(join(outDir, 'script_hashes.inc'), hashes.join('\n') + '\n');
console.log(`[embed] ${rows.length} files, ${byDigest.size} stored, ${offset} bytes compressed`);

// Unchanged outputs keep their time stamps, so the native build does not recompile for nothing.
function writeIfChanged(path, data) {
  const next = Buffer.isBuffer(data) ? data : Buffer.from(data);
  if (existsSync(path) && readFileSync(path).equals(next)) return;
  writeFileSync(path, next);
}
