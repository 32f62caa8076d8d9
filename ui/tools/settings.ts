// Build-time reading of the settings profile. The desktop host's CMake build reads the same file,
// so the page's document policy and the API routing always agree with the host's own policy.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export interface SettingsProfile {
  productName: string;
  applicationId: string;
  hostOrigin: string;
  apiOrigin: string;
  publicSiteUrl: string;
  googleIdentityScriptUrl: string;
  googleIdentityOrigin: string;
  whatsAppWebAddress: string;
  /** "bundled" for the portal's own font files, or the HTTPS address of a web font stylesheet. */
  fontsStylesheetUrl: string;
  /** Origins of the web font service; absent when the fonts are bundled. */
  fontsStylesheetOrigin?: string;
  fontsFileOrigin?: string;
}

/** The fonts address that serves the portal's own font files from its build output. */
export const BUNDLED_FONTS = 'bundled';

const fontsOriginKeys = ['fontsStylesheetOrigin', 'fontsFileOrigin'] as const;

const textKeys: ReadonlyArray<keyof SettingsProfile> = [
  'productName',
  'applicationId',
  'hostOrigin',
  'apiOrigin',
  'publicSiteUrl',
  'googleIdentityScriptUrl',
  'googleIdentityOrigin',
  'whatsAppWebAddress',
  'fontsStylesheetUrl',
];

// Values that end up as policy sources or as a prefix of request addresses must be bare origins.
const originKeys: ReadonlyArray<keyof SettingsProfile> = ['apiOrigin', 'googleIdentityOrigin'];

/** The profile named by KELVORA_SETTINGS (relative to the working folder), or settings/local.json. */
export function settingsProfilePath(uiFolder: string, env: NodeJS.ProcessEnv = process.env): string {
  return env.KELVORA_SETTINGS ? resolve(env.KELVORA_SETTINGS) : resolve(uiFolder, '../settings/local.json');
}

export function parseSettingsProfile(text: string, source: string): SettingsProfile {
  const raw: unknown = JSON.parse(text);
  if (typeof raw !== 'object' || raw === null) throw new Error(`${source}: the settings profile is not a JSON object`);
  const record = raw as Record<string, unknown>;
  const profile = {} as SettingsProfile;
  for (const key of textKeys) {
    const value = record[key];
    if (typeof value !== 'string' || value === '') throw new Error(`${source}: setting "${key}" must be non-empty text`);
    profile[key] = value;
  }
  if (profile.fontsStylesheetUrl === BUNDLED_FONTS) {
    // The policies then name no fonts origin, so a leftover one would only mislead.
    for (const key of fontsOriginKeys)
      if (key in record) throw new Error(`${source}: setting "${key}" has no use when the fonts are "${BUNDLED_FONTS}"`);
  } else {
    for (const key of fontsOriginKeys) {
      const value = record[key];
      if (typeof value !== 'string' || value === '') throw new Error(`${source}: setting "${key}" must be non-empty text`);
      profile[key] = value;
    }
  }
  for (const key of [...originKeys, ...fontsOriginKeys]) {
    const value = profile[key];
    if (value === undefined) continue;
    const origin = originOf(value, source, key);
    if (origin !== value) throw new Error(`${source}: setting "${key}" must be a bare origin such as ${origin}`);
    if (/[\s;,']/.test(value)) throw new Error(`${source}: setting "${key}" holds characters a policy cannot carry`);
  }
  if (profile.fontsStylesheetUrl !== BUNDLED_FONTS) {
    const url = profile.fontsStylesheetUrl;
    if (!url.startsWith('https://') || originOf(url, source, 'fontsStylesheetUrl') !== profile.fontsStylesheetOrigin)
      throw new Error(
        `${source}: setting "fontsStylesheetUrl" must be "${BUNDLED_FONTS}" or an HTTPS address at fontsStylesheetOrigin`,
      );
  }
  return profile;
}

function originOf(value: string, source: string, key: string): string {
  try {
    return new URL(value).origin;
  } catch {
    throw new Error(`${source}: setting "${key}" is not an address: ${value}`);
  }
}

export function readSettingsProfile(path: string): SettingsProfile {
  return parseSettingsProfile(readFileSync(path, 'utf8'), path);
}

const present = (value: string | undefined) => (value === undefined ? [] : [value]);

/** The content security policy that index.html carries in its own meta element. */
export function documentPolicy(settings: SettingsProfile): string {
  const loopback = ['http://localhost:*', 'ws://localhost:*', 'http://127.0.0.1:*', 'ws://127.0.0.1:*'];
  const directives: ReadonlyArray<readonly [string, ReadonlyArray<string>]> = [
    ['default-src', ["'self'"]],
    ['script-src', ["'self'", settings.googleIdentityOrigin]],
    ['style-src', ["'self'", "'unsafe-inline'", ...present(settings.fontsStylesheetOrigin)]],
    ['font-src', ["'self'", ...present(settings.fontsFileOrigin)]],
    ['img-src', ["'self'", 'data:', 'blob:', 'https:']],
    ['connect-src', ["'self'", settings.apiOrigin, settings.googleIdentityOrigin, ...loopback]],
    ['frame-src', [settings.googleIdentityOrigin]],
    ['object-src', ["'none'"]],
    ['base-uri', ["'none'"]],
    ['form-action', ["'self'"]],
    ['frame-ancestors', ["'none'"]],
  ];
  return directives.map(([name, sources]) => `${name} ${sources.join(' ')}`).join('; ');
}

/** The settings the page itself needs; nothing of the service's own section reaches the bundle. */
export function clientSettings(settings: SettingsProfile) {
  return {
    productName: settings.productName,
    hostOrigin: settings.hostOrigin,
    apiOrigin: settings.apiOrigin,
    publicSiteUrl: settings.publicSiteUrl,
    googleIdentityScriptUrl: settings.googleIdentityScriptUrl,
    googleIdentityOrigin: settings.googleIdentityOrigin,
    whatsAppWebAddress: settings.whatsAppWebAddress,
  };
}

export type ClientSettings = ReturnType<typeof clientSettings>;
