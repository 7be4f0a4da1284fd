// Draws the application icon and writes config/icons/icon.ico (seven PNG
// images, 16 to 256 px) and config/icons/icon-16.rgba (the 16 px image as raw
// RGBA rows from the top, the default window icon).
//
//   node tools/make-icon.mjs
import { deflateSync } from 'node:zlib';
import { writeFileSync, mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const SIZES = [16, 24, 32, 48, 64, 128, 256];
const WHITE = [255, 255, 255];
const NAVY = [20, 33, 74];
const BLUE = [36, 99, 220];
const LIGHT_BLUE = [120, 170, 245];
const GREY = [150, 156, 166];

// The mark in unit coordinates, y down: the colour at (x, y) or null.
function shade(x, y) {
  const dx = x - 0.5, dy = y - 0.29;
  const r = Math.hypot(dx, dy);
  // Q: navy ring with a tail towards the lower right, blue core.
  if (r < 0.11) return BLUE;
  if (r > 0.16 && r < 0.24) return NAVY;
  const tail = (x - y) - (0.68 - 0.45);
  if (Math.abs(tail) < 0.045 && x > 0.6 && x < 0.78 && y > 0.37 && y < 0.52) return NAVY;
  // Grey band under the mark.
  if (y > 0.56 && y < 0.64 && x > 0.1 && x < 0.9) return GREY;
  // Lighter blue strokes below.
  for (const x0 of [0.2, 0.42, 0.64]) {
    const t = (y - 0.72) / 0.18;
    if (t >= 0 && t <= 1 && Math.abs(x - (x0 + 0.16 * t)) < 0.05) return LIGHT_BLUE;
  }
  return null;
}

function render(size) {
  const px = new Uint8Array(size * size * 4);
  const ss = 4; // supersampling per axis
  for (let j = 0; j < size; j++) {
    for (let i = 0; i < size; i++) {
      let r = 0, g = 0, b = 0;
      for (let sj = 0; sj < ss; sj++) {
        for (let si = 0; si < ss; si++) {
          const c = shade((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size) ?? WHITE;
          r += c[0]; g += c[1]; b += c[2];
        }
      }
      const n = ss * ss, o = (j * size + i) * 4;
      px[o] = Math.round(r / n); px[o + 1] = Math.round(g / n); px[o + 2] = Math.round(b / n); px[o + 3] = 255;
    }
  }
  return px;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6; // 8-bit RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) Buffer.from(rgba.subarray(y * size * 4, (y + 1) * size * 4)).copy(raw, y * (size * 4 + 1) + 1);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]);
}
function ico(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0); header.writeUInt16LE(1, 2); header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, data }, k) => {
    const e = 6 + 16 * k;
    header[e] = size % 256; header[e + 1] = size % 256; // 0 means 256
    header.writeUInt16LE(1, e + 4); header.writeUInt16LE(32, e + 6);
    header.writeUInt32LE(data.length, e + 8); header.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([header, ...images.map((i) => i.data)]);
}

const outDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'config', 'icons');
mkdirSync(outDir, { recursive: true });
const rendered = SIZES.map((size) => ({ size, rgba: render(size) }));
writeFileSync(join(outDir, 'icon.ico'), ico(rendered.map(({ size, rgba }) => ({ size, data: png(size, rgba) }))));
writeFileSync(join(outDir, 'icon-16.rgba'), rendered[0].rgba);
