// The portal's own font faces, for a profile whose fonts address is "bundled": WOFF2 files of the
// Fontsource packages, one @font-face per family, weight and subset, each limited by unicode-range
// so that a page fetches only the faces its text needs.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

export interface BundledFamily {
  family: string;
  /** The npm package that holds the files and their unicode.json. */
  packageName: string;
  subsets: ReadonlyArray<string>;
  /** Static weights, one file each; or one variable file covering `range`. */
  weights: ReadonlyArray<number> | { range: readonly [number, number] };
  /** File name in the package's files/ folder for a subset and weight ("wght" for the variable file). */
  fileName: (subset: string, weight: number | 'wght') => string;
}

// Tajawal has no variable cut: four static weights. Outfit's variable file holds every weight the
// stylesheet uses (300–800) in a fifth of the size of six static files.
export const bundledFamilies: ReadonlyArray<BundledFamily> = [
  {
    family: 'Tajawal',
    packageName: '@fontsource/tajawal',
    subsets: ['arabic', 'latin'],
    weights: [400, 500, 700, 800],
    fileName: (subset, weight) => `tajawal-${subset}-${weight}-normal.woff2`,
  },
  {
    family: 'Outfit',
    packageName: '@fontsource-variable/outfit',
    subsets: ['latin'],
    weights: { range: [300, 800] },
    fileName: (subset, weight) => `outfit-${subset}-${weight}-normal.woff2`,
  },
];

export interface FontFaceRule {
  family: string;
  weight: string;
  subset: string;
  /** Module path of the WOFF2 file, resolved by the bundler like any other import. */
  file: string;
  unicodeRange: string;
}

export type UnicodeRanges = (packageName: string) => Record<string, string>;

const require = createRequire(import.meta.url);

/** A package's subset → unicode-range table, as Fontsource ships it. */
export const packageUnicodeRanges: UnicodeRanges = (packageName) =>
  JSON.parse(readFileSync(require.resolve(`${packageName}/unicode.json`), 'utf8')) as Record<string, string>;

export function bundledFontFaces(families = bundledFamilies, ranges = packageUnicodeRanges): FontFaceRule[] {
  const rules: FontFaceRule[] = [];
  for (const family of families) {
    const table = ranges(family.packageName);
    for (const subset of family.subsets) {
      const unicodeRange = table[subset];
      if (!unicodeRange) throw new Error(`${family.packageName} has no unicode range for the subset "${subset}"`);
      const faces: Array<[string, number | 'wght']> =
        'range' in family.weights
          ? [[family.weights.range.join(' '), 'wght']]
          : family.weights.map((weight) => [String(weight), weight]);
      for (const [weight, file] of faces)
        rules.push({
          family: family.family,
          weight,
          subset,
          file: `${family.packageName}/files/${family.fileName(subset, file)}`,
          unicodeRange,
        });
    }
  }
  return rules;
}

export function fontFaceCss(rules: ReadonlyArray<FontFaceRule>): string {
  return rules
    .map(
      (rule) => `/* ${rule.family} ${rule.weight} ${rule.subset} */
@font-face {
  font-family: "${rule.family}";
  font-style: normal;
  font-weight: ${rule.weight};
  font-display: swap;
  src: url("${rule.file}") format("woff2");
  unicode-range: ${rule.unicodeRange};
}`,
    )
    .join('\n');
}
