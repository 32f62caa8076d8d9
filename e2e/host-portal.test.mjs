// The product inside the desktop host: the client served from the embedded
// table under the host's policy, talking to the real service at the API origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, settings, startService } from './lib/service.mjs';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { hostProfile, pageHelpers, runInHost } from './lib/host.mjs';

let service;
before(async () => {
  // The host's build-time API origin is the local service on its fixed port.
  service = await startService({ port: new URL(settings.apiOrigin).port });
});
after(async () => {
  await service?.stop();
});

const signInScript = (identifier, password) => `${pageHelpers}
const identifier = await waitFor(() => fieldByLabel('البريد الإلكتروني أو رقم الهاتف'), 'the sign-in form');
const screen = {
  origin: location.origin,
  hash: location.hash,
  card: !!document.querySelector('.glass-panel.login-card'),
  divider: document.querySelector('.login-divider')?.textContent.trim(),
  googleHidden: document.querySelector('.google-signin-wrap')?.classList.contains('is-hidden'),
  stylesheetLoaded: getComputedStyle(document.body).direction,
};
// The Arabic text lays out in the bundled face once its file is in (fonts.ready can resolve before
// the first face is even asked for); the file's address comes from the stylesheet's own rule, as
// WebKit lists no resource timing for the host's scheme.
const arabicFace = (face) => face.family === 'Tajawal' && /U\\+0*600-0*6FF/i.test(face.unicodeRange);
screen.tajawalLoaded = !!(await waitFor(
  () => [...document.fonts].find((face) => arabicFace(face) && face.status === 'loaded'),
  'the bundled Arabic face',
).catch(() => null));
screen.fontFiles = [...document.styleSheets].flatMap((sheet) =>
  [...sheet.cssRules]
    .filter((rule) => rule instanceof CSSFontFaceRule)
    .map((rule) => /url\\("?([^")]+)/.exec(rule.style.getPropertyValue('src'))?.[1])
    .filter(Boolean)
    .map((file) => new URL(file, sheet.href).href),
);
await signInWith(${JSON.stringify(identifier)}, ${JSON.stringify(password)});
document.querySelector('.login-form button[type=submit]').click();
await waitFor(() => document.querySelector('aside.sidebar .sidebar-identity h2'), 'the workspace frame');
return {
  screen,
  hashAfter: location.hash,
  identity: document.querySelector('.sidebar-identity p').textContent,
  items: document.querySelectorAll('.sidebar-nav-item').length,
  tokenStored: (localStorage.getItem('kelvora.portal.token') || '').length > 20,
  requested: requested(),
};`;

test('inside the host the demo doctor signs in from the embedded sign-in screen; Google is never asked', async () => {
  const profile = hostProfile();
  try {
    const { window, result } = await runInHost(profile, signInScript(demo.doctor, demo.password));
    assert.deepEqual(window, { title: 'Kelvora', width: 800, height: 600 });
    assert.equal(result.screen.origin, 'kelvora://localhost');
    assert.equal(result.screen.card, true);
    assert.equal(result.screen.divider, 'أو');
    assert.equal(result.screen.googleHidden, true);
    assert.equal(result.screen.stylesheetLoaded, 'rtl');
    // The bundled Arabic face comes from the embedded table under both policies.
    assert.equal(result.screen.tajawalLoaded, true);
    assert.ok(
      result.screen.fontFiles.some((url) => /^kelvora:\/\/localhost\/assets\/tajawal-arabic-\d+-normal-[\w-]+\.woff2$/.test(url)),
      result.screen.fontFiles.join('\n'),
    );
    assert.match(result.hashAfter, /^#\/dashboard/);
    assert.match(result.identity, /^طبيب - /);
    assert.equal(result.items, 9);
    assert.equal(result.tokenStored, true);
    const api = result.requested.filter((url) => url.includes('/api/'));
    assert.ok(api.some((url) => url.startsWith(`${settings.apiOrigin}/api/portal/workspace`)), api.join('\n'));
    assert.deepEqual(result.requested.filter((url) => /google|gsi|\/api\/auth\/google/.test(url)), []);
  } finally {
    profile.remove();
  }
});

test('inside the host the demo secretary sees her own frame', async () => {
  const profile = hostProfile();
  try {
    const { result } = await runInHost(profile, signInScript(demo.secretary, demo.password));
    assert.match(result.identity, /^سكرتيرة - /);
    assert.equal(result.items, 8);
  } finally {
    profile.remove();
  }
});

test('inside the host an exported workbook is saved where the user chose, under the name the service gave it', async () => {
  const profile = hostProfile();
  try {
    const downloads = path.join(profile.home, 'Downloads');
    mkdirSync(downloads);
    mkdirSync(path.join(profile.home, 'config'));
    writeFileSync(path.join(profile.home, 'config/user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    const chosen = path.join(downloads, 'chosen.xlsx');
    // Signs in through the form, asks the service for the export as the page does, and
    // hands the answer to the web view under the name from its content-disposition header.
    // The answer is fetched first and handed over in a step of its own, the user's
    // click: the probe's clicks are script clicks, whose gesture does not outlast a fetch.
    const exportScript = `${signInScript(demo.doctor, demo.password).replace(/return \{[\s\S]*$/, '')}
const iso = (d) => [d.getFullYear(), String(d.getMonth() + 1).padStart(2, '0'), String(d.getDate()).padStart(2, '0')].join('-');
const range = { from: iso(new Date(Date.now() - 60 * 86400000)), to: iso(new Date()) };
const response = await fetch(\`/api/portal/export?dateFrom=\${range.from}&dateTo=\${range.to}\`, {
  headers: { Authorization: 'Bearer ' + localStorage.getItem('kelvora.portal.token') },
});
const disposition = response.headers.get('content-disposition');
const name = /filename="([^"]+)"/.exec(disposition || '')?.[1];
const bytes = await response.arrayBuffer();
window.exported = { status: response.status, disposition, name, range, size: bytes.byteLength, bytes };
//-- step
${pageHelpers}
const { bytes, name } = window.exported;
const a = document.createElement('a');
a.href = URL.createObjectURL(new Blob([bytes]));
a.download = name;
document.body.append(a);
a.click();
a.remove();
await downloadsEnded(1); // the probe's own helper: the workbook has been written or refused
return { ...window.exported, bytes: undefined };`;
    const { dialogs, result } = await runInHost(profile, exportScript, { answers: [{ path: chosen, confirm: false }] });
    assert.equal(result.status, 200);
    assert.equal(result.name, `appointments-${result.range.from}-to-${result.range.to}.xlsx`, result.disposition);
    assert.deepEqual(dialogs, [{ folder: downloads, name: result.name }]);
    assert.ok(existsSync(chosen), 'the workbook was saved where the dialog said');
    const saved = readFileSync(chosen);
    assert.equal(saved.length, result.size);
    assert.equal(saved.subarray(0, 2).toString(), 'PK', 'an xlsx workbook is a zip archive');
    assert.deepEqual(readdirSync(downloads), ['chosen.xlsx']);
  } finally {
    profile.remove();
  }
});
