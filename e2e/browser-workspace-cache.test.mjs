// The desk's 30-second Workspace reload through Chromium's own HTTP cache against the real service:
// an unchanged Workspace is revalidated with a 304 and still shown; another desk's change shows on
// the next reload.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo, startService } from './lib/service.mjs';
import { launchChromium, signedInDesk } from './lib/chromium.mjs';

let service;
let browser;
before(async () => {
  service = await startService({ logRequests: true });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await service?.stop();
});

const WORKSPACE = '/api/portal/workspace';
const RELOAD_MS = 30_000;
const workspaceAnswers = () => service.requests.filter((r) => r.method === 'GET' && r.path === WORKSPACE);

/** The service's answer to the desk's next Workspace request after the `seen` ones. */
async function nextWorkspaceAnswer(seen) {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    const answers = workspaceAnswers();
    if (answers.length > seen) return answers[seen];
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the desk did not reload the Workspace: ${JSON.stringify(service.requests.slice(-8))}`);
}

async function workspaceOf(token) {
  const response = await fetch(`${service.origin}${WORKSPACE}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(response.status, 200);
  return (await response.json()).data;
}

const badge = (page) =>
  page.locator('.sidebar-nav-item', { hasText: 'المواعيد' }).locator('.sidebar-nav-badge').innerText();

describe('the Workspace reload in the browser cache', () => {
  test('an unchanged Workspace comes back as a 304 and stays shown; another desk change shows on the next reload', async () => {
    const { context, page, outside } = await signedInDesk(browser, service.origin, demo.doctor, undefined, {
      httpCache: true,
      fakeClock: true,
    });
    const name = await page.locator('.sidebar-identity h2').innerText();
    const waiting = await badge(page);
    assert.equal(workspaceAnswers().at(-1).status, 200);

    const responses = [];
    page.on('response', (response) => {
      if (new URL(response.url()).pathname === WORKSPACE) responses.push(response);
    });
    let seen = workspaceAnswers().length;
    await context.clock.fastForward(RELOAD_MS);
    assert.equal((await nextWorkspaceAnswer(seen)).status, 304);
    // The browser sent the tag it keeps and handed the page the stored answer in full.
    await page.waitForTimeout(500);
    assert.ok((await responses.at(-1).request().allHeaders())['if-none-match']);
    assert.equal(await page.locator('.sidebar-identity h2').innerText(), name);
    assert.equal(await badge(page), waiting);
    assert.equal(await page.getByText('خطأ في تحميل البيانات').count(), 0);

    // The secretary's desk confirms a pending booking of this doctor.
    const beforeSecretary = workspaceAnswers().length;
    const secretary = await apiSignIn(service.origin, demo.secretary);
    const pending = (await workspaceOf(secretary)).appointments.find((a) => a.status === 'pending');
    assert.ok(pending, 'the demo data holds a pending appointment');
    const change = await fetch(`${service.origin}/api/appointments/${pending.id}/status`, {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${secretary}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ status: 'confirmed', statusNote: 'أكدت من مكتب الاستقبال' }),
    });
    assert.equal(change.status, 200);
    const { metrics } = await workspaceOf(secretary);
    const expected = String(metrics.pendingAppointments + metrics.guestPendingAppointments);
    assert.notEqual(expected, waiting);

    await nextWorkspaceAnswer(beforeSecretary + 1); // the service has logged the secretary's two reads
    seen = beforeSecretary + 2;
    await context.clock.fastForward(RELOAD_MS);
    assert.equal((await nextWorkspaceAnswer(seen)).status, 200);
    const deadline = Date.now() + 10_000;
    while ((await badge(page)) !== expected && Date.now() < deadline) await page.waitForTimeout(100);
    assert.equal(await badge(page), expected);
    assert.deepEqual(outside, []);
    await context.close();
  });
});
