// The page icon, rasterised when the client is built from the product's one logo
// (host/resources/kelvora.svg) by rsvg-convert, the same tool that draws the host's icons:
// the browser tab, the window and the installed icons show one picture.
import { execFileSync } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const LOGO_FILE = resolve(dirname(fileURLToPath(import.meta.url)), '../../host/resources/kelvora.svg');
export const FAVICON_SIZE = 256;

export function renderFaviconPng(size = FAVICON_SIZE): Buffer {
  return execFileSync('rsvg-convert', [`--width=${size}`, `--height=${size}`, LOGO_FILE]);
}
