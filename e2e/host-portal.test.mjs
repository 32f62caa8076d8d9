// The product inside the desktop host: the client served from the embedded
// table under the host's policy, talking to the real service at the API origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, settings, startService } from './lib/service.mjs';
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
await document.fonts.ready;
screen.tajawalLoaded = [...document.fonts].some((face) => face.family === 'Tajawal' && face.status === 'loaded');
screen.fontFiles = requested().filter((url) => url.endsWith('.woff2'));
await sleep(500);
type(identifier, ${JSON.stringify(identifier)});
type(fieldByLabel('كلمة المرور'), ${JSON.stringify(password)});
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
