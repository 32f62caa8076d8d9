// The appointment board inside the desktop host: the WhatsApp button hands the application link to
// the system's opener through the host's native command, and the page makes no attempt of its own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { demo, settings, startService } from './lib/service.mjs';
import { hostProfile, pageHelpers, runInHost } from './lib/host.mjs';
import { productConstant } from './lib/product.mjs';

let service;
before(async () => {
  // The host's build-time API origin is the local service on its fixed port.
  service = await startService({ port: new URL(settings.apiOrigin).port });
});
after(async () => {
  await service?.stop();
});

const script = `${pageHelpers}
globalThis.toasts = () => [...document.querySelectorAll('.Toastify__toast')].map((toast) => toast.textContent.trim());
await signInWith(${JSON.stringify(demo.doctor)}, ${JSON.stringify(demo.password)});
document.querySelector('.login-form button[type=submit]').click();
await waitFor(() => document.querySelector('aside.sidebar'), 'the workspace frame');
location.hash = '#/dashboard/appointments';
const event = await waitFor(
  () => [...document.querySelectorAll('.rbc-event')].find((e) => e.textContent.includes('(مؤكد)')),
  'a confirmed appointment of today',
);
event.click();
await waitFor(() => document.querySelector('.appointment-details .whatsapp-button'), 'the WhatsApp button');
//-- step
// The user's click on the button: the host opens a link only on the user's own action.
${pageHelpers}
const button = document.querySelector('.appointment-details .whatsapp-button');
const phone = document.querySelector('.appointment-facts [dir=ltr]').textContent;
button.click();
await waitFor(() => toasts().includes('جاري فتح واتساب...'), 'the opening toast');
const busy = button.disabled;
// As long as the page's own attempt would wait before opening the web page.
await sleep(${productConstant('core/whatsapp.ts', 'WEB_FALLBACK_DELAY_MS')});
return { phone, busy, toasts: toasts(), hash: location.hash };
`;

test('inside the host the WhatsApp button hands exactly the application link to the opener, and no fallback follows', async () => {
  const profile = hostProfile();
  try {
    // Stands in for xdg-open: records its arguments, the count first.
    const bin = path.join(profile.home, 'bin');
    const log = path.join(profile.home, 'opener.log');
    mkdirSync(bin, { recursive: true });
    writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$#" "$@" >> '${log}'\nexit 0\n`);
    chmodSync(path.join(bin, 'xdg-open'), 0o755);
    const { result } = await runInHost(profile, script, {
      env: { PATH: `${bin}:${process.env.PATH}`, TZ: settings.service.clinicTimeZone },
    });
    const number = `963${result.phone.replace(/\D/g, '').slice(1)}`;
    assert.equal(readFileSync(log, 'utf8'), `1\nwhatsapp://send?phone=${number}\n`);
    assert.equal(result.busy, true);
    assert.deepEqual(result.toasts, ['جاري فتح واتساب...']);
    assert.equal(result.hash, '#/dashboard/appointments');
  } finally {
    profile.remove();
  }
});
