// Draws the program icon and writes every size the program, the interface and the desktop need.
//
// The artwork is a rounded square in the brand colour with a white "M" and a down arrow, described in
// unit coordinates and rasterised at each target size on its own (8 × 8 samples per pixel), so small
// sizes stay sharp instead of being shrunk from a large image. Output is deterministic: run it again
// and the files come out byte for byte the same.
//
// Usage: node config/icons/draw_icon.mjs   (paths are taken relative to the repository)
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './png.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// ---------------------------------------------------------------------------------------------------
// Artwork

const BRAND_TOP = [236, 104, 62]; // a touch lighter than the theme colour #e2542c ...
const BRAND_BOTTOM = [214, 71, 33]; // ... and a touch darker, so the tile reads as lit from above
const INSET = 0.03;
const CORNER = 0.21;

// The "M": one stroked polyline with round joins, its two legs cut flat at the baseline.
const M_POINTS = [
  [0.18, 0.72],
  [0.18, 0.3],
  [0.37, 0.525],
  [0.56, 0.3],
  [0.56, 0.72],
];
const M_BASELINE = 0.72;

// The down arrow: shaft and head as one polygon.
const ARROW = [
  [0.725, 0.3],
  [0.815, 0.3],
  [0.815, 0.52],
  [0.88, 0.52],
  [0.77, 0.69],
  [0.66, 0.52],
  [0.725, 0.52],
];

/** Half the width of the M's stroke; small sizes get a bolder stroke so the letter survives. */
function strokeHalfWidth(size) {
  return Math.max(0.052, 0.8 / size);
}

function insideRoundedSquare(x, y) {
  const lo = INSET + CORNER;
  const hi = 1 - INSET - CORNER;
  const dx = Math.max(lo - x, 0, x - hi);
  const dy = Math.max(lo - y, 0, y - hi);
  if (x < INSET || x > 1 - INSET || y < INSET || y > 1 - INSET) return false;
  return dx * dx + dy * dy <= CORNER * CORNER;
}

function distanceToSegment(x, y, [ax, ay], [bx, by]) {
  const vx = bx - ax;
  const vy = by - ay;
  const t = Math.min(1, Math.max(0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)));
  return Math.hypot(x - ax - t * vx, y - ay - t * vy);
}

function insideM(x, y, halfWidth) {
  if (y > M_BASELINE) return false;
  for (let i = 1; i < M_POINTS.length; i += 1) {
    if (distanceToSegment(x, y, M_POINTS[i - 1], M_POINTS[i]) <= halfWidth) return true;
  }
  return false;
}

function insidePolygon(x, y, points) {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i, i += 1) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** Renders the icon at `size` × `size` as non-premultiplied 8-bit RGBA, rows top to bottom. */
function render(size) {
  const samples = 8;
  const halfWidth = strokeHalfWidth(size);
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py += 1) {
    for (let px = 0; px < size; px += 1) {
      let coverage = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      for (let sy = 0; sy < samples; sy += 1) {
        const y = (py + (sy + 0.5) / samples) / size;
        const brand = BRAND_TOP.map((top, k) => top + (BRAND_BOTTOM[k] - top) * y);
        for (let sx = 0; sx < samples; sx += 1) {
          const x = (px + (sx + 0.5) / samples) / size;
          if (!insideRoundedSquare(x, y)) continue;
          const white = insideM(x, y, halfWidth) || insidePolygon(x, y, ARROW);
          const [cr, cg, cb] = white ? [255, 255, 255] : brand;
          coverage += 1;
          r += cr;
          g += cg;
          b += cb;
        }
      }
      const at = (py * size + px) * 4;
      if (coverage === 0) continue; // fully transparent pixels stay 0,0,0,0
      rgba[at] = Math.round(r / coverage);
      rgba[at + 1] = Math.round(g / coverage);
      rgba[at + 2] = Math.round(b / coverage);
      rgba[at + 3] = Math.round((255 * coverage) / (samples * samples));
    }
  }
  return rgba;
}

// ---------------------------------------------------------------------------------------------------
// ICO encoding

/** An ICO file whose entries are PNG images (read by every current browser and desktop). */
function encodeIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  let offset = 6 + 16 * images.length;
  const entries = images.map(({ size, png }) => {
    const entry = Buffer.alloc(16);
    entry[0] = size >= 256 ? 0 : size;
    entry[1] = size >= 256 ? 0 : size;
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(png.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += png.length;
    return entry;
  });
  return Buffer.concat([header, ...entries, ...images.map(({ png }) => png)]);
}

// ---------------------------------------------------------------------------------------------------
// Outputs

const SIZES = [16, 24, 32, 48, 64, 128, 180, 192, 256, 512];
const rendered = new Map(SIZES.map((size) => [size, render(size)]));
const png = new Map(SIZES.map((size) => [size, encodePng(size, size, rendered.get(size))]));

function write(relativePath, bytes) {
  const path = join(repo, relativePath);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
  console.log(`[icons] ${relativePath} (${bytes.length} bytes)`);
}

write('ui/public/favicon.ico', encodeIco([16, 32, 48].map((size) => ({ size, png: png.get(size) }))));
write('ui/public/favicon-16x16.png', png.get(16));
write('ui/public/favicon-32x32.png', png.get(32));
write('ui/public/icon-32.png', png.get(32));
write('ui/public/icon-256.png', png.get(256));
write('ui/public/apple-touch-icon.png', png.get(180));
write('ui/public/android-chrome-192x192.png', png.get(192));
write('ui/public/android-chrome-512x512.png', png.get(512));
write('config/icons/icon-256.rgba', rendered.get(256));
for (const size of [16, 24, 32, 48, 64, 128, 256]) {
  write(`packaging/icons/hicolor/${size}x${size}/apps/com.zuvra.markdown.png`, png.get(size));
}
