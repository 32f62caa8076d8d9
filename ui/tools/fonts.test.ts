import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { bundledFamilies, bundledFontFaces, fontFaceCss } from './fonts';

const require = createRequire(import.meta.url);

describe('bundled font faces', () => {
  const rules = bundledFontFaces();

  it('covers Tajawal 400–800 in Arabic and Latin and Outfit 300–800 in Latin, with the packages’ own ranges', () => {
    expect(rules.map((rule) => `${rule.family} ${rule.weight} ${rule.subset}`)).toEqual([
      'Tajawal 400 arabic',
      'Tajawal 500 arabic',
      'Tajawal 700 arabic',
      'Tajawal 800 arabic',
      'Tajawal 400 latin',
      'Tajawal 500 latin',
      'Tajawal 700 latin',
      'Tajawal 800 latin',
      'Outfit 300 800 latin',
    ]);
    const arabic = rules.find((rule) => rule.subset === 'arabic')!;
    const latin = rules.find((rule) => rule.subset === 'latin')!;
    expect(arabic.unicodeRange).toMatch(/^U\+0600-06FF,/);
    expect(latin.unicodeRange).toMatch(/^U\+0000-00FF,/);
  });

  it('names WOFF2 files that the installed packages hold', () => {
    for (const rule of rules) {
      const bytes = readFileSync(require.resolve(rule.file));
      expect(bytes.subarray(0, 4).toString('latin1'), rule.file).toBe('wOF2');
    }
  });

  it('writes one swap-display WOFF2 rule per face, limited to its subset', () => {
    const css = fontFaceCss(rules);
    const faces = css.split('@font-face').slice(1);
    expect(faces).toHaveLength(rules.length);
    for (const [index, face] of faces.entries()) {
      expect(face).toContain(`font-family: "${rules[index].family}";`);
      expect(face).toContain(`font-weight: ${rules[index].weight};`);
      expect(face).toContain('font-display: swap;');
      expect(face).toContain(`src: url("${rules[index].file}") format("woff2");`);
      expect(face).toContain(`unicode-range: ${rules[index].unicodeRange};`);
    }
  });

  it('refuses a subset that a package does not ship', () => {
    const [tajawal] = bundledFamilies;
    expect(() => bundledFontFaces([{ ...tajawal, subsets: ['cyrillic'] }])).toThrow(/no unicode range for the subset "cyrillic"/);
  });
});
