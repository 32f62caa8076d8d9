import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { renderFaviconPng } from './favicon';

/** Reads back the RGBA rows of a PNG written without filters. */
function decode(png: Buffer) {
  expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let at = 8;
  let width = 0;
  const data: Buffer[] = [];
  const types: string[] = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    types.push(type);
    if (type === 'IHDR') width = body.readUInt32BE(0);
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const rows = inflateSync(Buffer.concat(data));
  const pixel = (x: number, y: number) => {
    const start = y * (width * 4 + 1) + 1 + x * 4;
    return [...rows.subarray(start, start + 4)];
  };
  return { types, width, pixel };
}

describe('favicon.png', () => {
  it('is a real PNG of the logo: transparent corners, teal ground, white cross', () => {
    const { types, width, pixel } = decode(renderFaviconPng(64));
    expect(types).toEqual(['IHDR', 'IDAT', 'IEND']);
    expect(width).toBe(64);
    expect(pixel(0, 0)[3]).toBe(0);
    expect(pixel(32, 32)).toEqual([255, 255, 255, 255]);
    const [r, g, b, a] = pixel(8, 32);
    expect(a).toBe(255);
    expect(g).toBeGreaterThan(r);
    expect(b).toBeGreaterThan(r);
  });
});
