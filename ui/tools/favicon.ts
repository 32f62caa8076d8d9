// Draws the page icon as a real PNG at build time, so the raster icon always matches the vector
// logo (public/favicon.svg) and no binary image has to live in the repository.
import { deflateSync } from 'node:zlib';

const LOGO_WIDTH = 48;
const LOGO_HEIGHT = 46;
const SUBSAMPLES = 4;

type Rgb = readonly [number, number, number];
const GROUND_FROM: Rgb = [0x0e, 0x7b, 0x79];
const GROUND_TO: Rgb = [0x3d, 0xa9, 0xa7];

// Signed distance from (x, y) to a box centred at (cx, cy) with the given half sizes and corner radius.
function roundedBoxDistance(x: number, y: number, cx: number, cy: number, hw: number, hh: number, r: number): number {
  const qx = Math.abs(x - cx) - (hw - r);
  const qy = Math.abs(y - cy) - (hh - r);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - r;
}

function insideGround(x: number, y: number): boolean {
  return roundedBoxDistance(x, y, 24, 23, 23, 23, 12) <= 0;
}

function insideCross(x: number, y: number): boolean {
  return roundedBoxDistance(x, y, 24, 23, 6, 15, 1) <= 0 || roundedBoxDistance(x, y, 24, 23, 15, 6, 1) <= 0;
}

function groundColour(x: number, y: number): Rgb {
  const t = Math.min(Math.max((x + y) / (LOGO_WIDTH + LOGO_HEIGHT), 0), 1);
  return [0, 1, 2].map((i) => GROUND_FROM[i] + (GROUND_TO[i] - GROUND_FROM[i]) * t) as unknown as Rgb;
}

/** The logo on a transparent square of `size` pixels, as RGBA rows. */
export function drawLogo(size: number): Uint8Array {
  const pixels = new Uint8Array(size * size * 4);
  const scale = LOGO_WIDTH / size;
  const top = (LOGO_WIDTH - LOGO_HEIGHT) / 2;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let covered = 0;
      let r = 0;
      let g = 0;
      let b = 0;
      for (let sy = 0; sy < SUBSAMPLES; sy++) {
        for (let sx = 0; sx < SUBSAMPLES; sx++) {
          const x = (px + (sx + 0.5) / SUBSAMPLES) * scale;
          const y = (py + (sy + 0.5) / SUBSAMPLES) * scale - top;
          if (!insideGround(x, y)) continue;
          const colour: Rgb = insideCross(x, y) ? [255, 255, 255] : groundColour(x, y);
          covered++;
          r += colour[0];
          g += colour[1];
          b += colour[2];
        }
      }
      const at = (py * size + px) * 4;
      if (covered > 0) {
        pixels[at] = Math.round(r / covered);
        pixels[at + 1] = Math.round(g / covered);
        pixels[at + 2] = Math.round(b / covered);
        pixels[at + 3] = Math.round((covered / (SUBSAMPLES * SUBSAMPLES)) * 255);
      }
    }
  }
  return pixels;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** Encodes RGBA rows as a PNG file (8 bits per channel, no filtering). */
export function encodePng(width: number, height: number, rgba: Uint8Array): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // colour type: RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    const start = y * (width * 4 + 1);
    rows[start] = 0; // filter: none
    rows.set(rgba.subarray(y * width * 4, (y + 1) * width * 4), start + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', new Uint8Array(0)),
  ]);
}

export const FAVICON_SIZE = 256;

export function renderFaviconPng(size = FAVICON_SIZE): Buffer {
  return encodePng(size, size, drawLogo(size));
}
