import { describe, expect, it } from 'vitest';
import { BUNDLED_FONTS, clientSettings, documentPolicy, parseSettingsProfile } from './settings';

const profile = {
  productName: 'Kelvora',
  applicationId: 'com.kelvora.portal',
  hostOrigin: 'kelvora://localhost',
  apiOrigin: 'https://api.example.test',
  publicSiteUrl: 'https://example.test/',
  googleIdentityScriptUrl: 'https://accounts.google.com/gsi/client',
  googleIdentityOrigin: 'https://accounts.google.com',
  whatsAppWebAddress: 'https://wa.me',
  fontsStylesheetUrl: 'https://fonts.googleapis.com/css2?family=Tajawal',
  fontsStylesheetOrigin: 'https://fonts.googleapis.com',
  fontsFileOrigin: 'https://fonts.gstatic.com',
  service: { demoPassword: 'not for the page' },
};

describe('settings profile', () => {
  it('builds the document policy from the profile, directive by directive', () => {
    expect(documentPolicy(parseSettingsProfile(JSON.stringify(profile), 'test')).split('; ')).toEqual([
      "default-src 'self'",
      "script-src 'self' https://accounts.google.com",
      "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com",
      "font-src 'self' https://fonts.gstatic.com",
      "img-src 'self' data: blob: https:",
      "connect-src 'self' https://api.example.test https://accounts.google.com http://localhost:* ws://localhost:* http://127.0.0.1:* ws://127.0.0.1:*",
      'frame-src https://accounts.google.com',
      "object-src 'none'",
      "base-uri 'none'",
      "form-action 'self'",
      "frame-ancestors 'none'",
    ]);
  });

  it('names no fonts origin in the document policy when the fonts are bundled', () => {
    const bundled = { ...profile, fontsStylesheetUrl: BUNDLED_FONTS, fontsStylesheetOrigin: undefined, fontsFileOrigin: undefined };
    const policy = documentPolicy(parseSettingsProfile(JSON.stringify(bundled), 'test'));
    expect(policy).toContain("; style-src 'self' 'unsafe-inline'; font-src 'self'; ");
    expect(policy).not.toMatch(/fonts\./);
  });

  it('gives the page nothing of the service section', () => {
    const page = clientSettings(parseSettingsProfile(JSON.stringify(profile), 'test'));
    expect(JSON.stringify(page)).not.toContain('not for the page');
    expect(page.apiOrigin).toBe('https://api.example.test');
  });

  it.each([
    ['an origin with a trailing slash', { apiOrigin: 'https://api.example.test/' }, /bare origin/],
    ['an origin with a path', { googleIdentityOrigin: 'https://accounts.google.com/gsi' }, /bare origin/],
    ['a missing setting', { fontsFileOrigin: undefined }, /fontsFileOrigin/],
    ['text that is not an address', { fontsStylesheetOrigin: 'fonts' }, /not an address/],
    ['bundled fonts beside a fonts origin', { fontsStylesheetUrl: 'bundled' }, /"fontsStylesheetOrigin" has no use/],
    ['a fonts address over plain HTTP', { fontsStylesheetUrl: 'http://fonts.googleapis.com/css2' }, /"bundled" or an HTTPS address/],
    ['a fonts address off its origin', { fontsStylesheetUrl: 'https://fonts.example/css2' }, /"bundled" or an HTTPS address/],
    ['a fonts word other than bundled', { fontsStylesheetUrl: 'Bundled' }, /"bundled" or an HTTPS address/],
  ])('refuses %s', (_case, change, message) => {
    expect(() => parseSettingsProfile(JSON.stringify({ ...profile, ...change }), 'test')).toThrow(message);
  });
});
