// The client's own named constants, read from its source: where a test shows that something does
// not happen, its window is the product's own period, never a copy of it.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { root } from './service.mjs';

/** The number `export const <name> = <digits>;` of ui/<file> stands for. */
export function productConstant(file, name) {
  const source = readFileSync(path.join(root, 'ui', file), 'utf8');
  const match = new RegExp(`^export const ${name} = ([0-9_]+);`, 'm').exec(source);
  if (!match) throw new Error(`ui/${file} exports no number ${name}`);
  return Number(match[1].replaceAll('_', ''));
}
