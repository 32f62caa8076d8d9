// The board and the start inside the desktop host, in its window's size at start (800 × 600): a
// chosen appointment brings its details into view, and a start with a stored session while the
// service is out of reach shows the cached Workspace from the embedded screens.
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

const signedIn = `${pageHelpers}
await signInWith(${JSON.stringify(demo.doctor)}, ${JSON.stringify(demo.password)});
document.querySelector('.login-form button[type=submit]').click();
await waitFor(() => document.querySelector('aside.sidebar .sidebar-identity h2'), 'the workspace frame');
`;

test('inside the host a chosen appointment scrolls its details into view with the focus; closing goes back to it', async () => {
  const profile = hostProfile();
  try {
    const { window, result } = await runInHost(
      profile,
      `${signedIn}
location.hash = '#/dashboard/appointments';
const event = await waitFor(() => document.querySelector('.rbc-time-view .rbc-event'), 'an appointment of today');
event.focus();
event.click();
const panel = await waitFor(() => document.querySelector('.appointment-details'), 'the details panel');
// The panel scrolls at once; its box is read on the frame after.
await new Promise((resolve) => requestAnimationFrame(resolve));
const box = panel.querySelector('h3').getBoundingClientRect();
const shown = { inView: box.top >= 0 && box.bottom <= innerHeight, focused: document.activeElement === panel };
panel.querySelector('button[aria-label="إغلاق"]').click();
await waitFor(() => !document.querySelector('.appointment-details'), 'the panel closed');
const back = document.activeElement;
const eventBox = back.getBoundingClientRect();
return { shown, back: back.classList.contains('rbc-event'), backInView: eventBox.top >= 0 && eventBox.top < innerHeight };`,
    );
    assert.deepEqual(window, { title: 'Kelvora', width: 800, height: 600 });
    assert.deepEqual(result, { shown: { inView: true, focused: true }, back: true, backInView: true });
  } finally {
    profile.remove();
  }
});

test('inside the host a start with a stored session and the service out of reach shows the cached Workspace', async () => {
  const profile = hostProfile();
  try {
    const first = await runInHost(
      profile,
      `${signedIn}
const cached = () => JSON.parse(localStorage.getItem('KELVORA_PORTAL_OFFLINE_CACHE') ?? 'null')
  ?.clientState?.queries?.some((query) => query.queryKey[0] === 'workspace' && query.state.data);
await waitFor(cached, 'the offline copy of the Workspace');
return document.querySelector('.sidebar-identity h2').textContent;`,
    );
    await service.stop();
    service = undefined;
    const again = await runInHost(
      profile,
      `${pageHelpers}
const name = await waitFor(() => document.querySelector('aside.sidebar .sidebar-identity h2'), 'the cached frame');
location.hash = '#/dashboard/appointments';
await waitFor(() => document.querySelector('.rbc-calendar'), 'the board');
return { name: name.textContent, failed: document.body.textContent.includes('خطأ في تحميل البيانات') };`,
    );
    assert.deepEqual(again.result, { name: first.result, failed: false });
  } finally {
    profile.remove();
  }
});
