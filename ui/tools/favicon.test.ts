import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { renderFaviconPng } from './favicon';

/** Reads back the RGBA rows of an 8-bit RGBA PNG, undoing each row's filter. */
function decode(png: Buffer) {
  expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let at = 8;
  let width = 0;
  let height = 0;
  const data: Buffer[] = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      expect([body[8], body[9], body[12]]).toEqual([8, 6, 0]); // 8-bit RGBA, not interlaced
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const filtered = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = filtered[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const raw = filtered[y * (stride + 1) + 1 + i];
      const left = i >= 4 ? rows[y * stride + i - 4] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const upLeft = i >= 4 && y > 0 ? rows[(y - 1) * stride + i - 4] : 0;
      const p = left + up - upLeft;
      const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
      const paeth = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      const predicted = [0, left, up, Math.floor((left + up) / 2), paeth][filter];
      rows[y * stride + i] = (raw + predicted) & 0xff;
    }
  }
  const pixel = (x: number, y: number) => [...rows.subarray(y * stride + x * 4, y * stride + x * 4 + 4)];
  return { width, height, pixel };
}

describe('favicon.png', () => {
  it('is a real PNG of the logo: transparent corners, teal ground, white cross', () => {
    const { width, height, pixel } = decode(renderFaviconPng(64));
    expect([width, height]).toEqual([64, 64]);
    expect(pixel(0, 0)[3]).toBe(0);
    expect(pixel(32, 32)).toEqual([255, 255, 255, 255]);
    const [r, g, b, a] = pixel(8, 32);
    expect(a).toBe(255);
    expect(g).toBeGreaterThan(r);
    expect(b).toBeGreaterThan(r);
  });
});
