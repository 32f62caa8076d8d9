// The offline desk under a seeded storm: walk-ins booked through the real form while a faulty proxy
// (the page's API origin) cuts requests before and after the service stored them, answers 502 and
// delays, while the browser goes offline and online and the page is reloaded in mid-outage and
// mid-replay. At the end the service must hold every booking exactly once (or show its refusal in
// the refusal card), the queued ones in queue order, with nothing left in the banner.
// CHAOS_ACTIONS and SEED choose the size and the run; `make chaos` runs 1,000 actions.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo } from './lib/service.mjs';
import { launchChromium, newDesk } from './lib/chromium.mjs';
import { clinicDate, clinicZone, serviceWorkspace } from './lib/board.mjs';
import { startService } from './lib/service.mjs';
import { FAULT_KINDS, seededRandom, startChaosProxy } from './lib/chaosProxy.mjs';

const actions = Number(process.env.CHAOS_ACTIONS || 150);
const seed = process.env.SEED ? Number(process.env.SEED) : 20261215;
const OUTBOX = 'KELVORA_PORTAL_OUTBOX_V1';

let service;
let browser;
let proxy;
before(async () => {
  service = await startService();
  browser = await launchChromium();
  proxy = await startChaosProxy(service.origin, seededRandom(seed + 1));
});
after(async () => {
  await browser?.close();
  await proxy?.stop();
  await service?.stop();
});

const queuedIds = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '[]').map((e) => e.id), OUTBOX);

async function waitForFrame(page) {
  await page.locator('aside.sidebar .sidebar-identity h2').waitFor({ timeout: 60_000 });
}

/** Books one visitor through the walk-in form; submits again after a refusal the gateway made up. */
async function bookWalkIn(page, visitor) {
  await page.getByRole('button', { name: 'إضافة حجز زائر' }).click();
  const dialog = page.getByRole('dialog', { name: 'إضافة حجز زائر' });
  await dialog.waitFor();
  await dialog.getByLabel('اسم الزائر').fill(visitor.patientName);
  await dialog.getByLabel('رقم الهاتف (مطلوب)').fill(visitor.patientPhone);
  await dialog.getByLabel('التاريخ').fill(visitor.appointmentDate);
  await dialog.getByLabel('الوقت').fill(visitor.appointmentTime);
  const submit = dialog.getByRole('button', { name: 'إضافة موعد' });
  for (let attempt = 0; attempt < 30; attempt += 1) {
    await submit.click();
    try {
      await dialog.waitFor({ state: 'detached', timeout: 1_500 });
      return attempt;
    } catch {
      // Still open: the answer was a 502 (shown in the form, nothing queued) or is still on its way.
      await submit.waitFor({ state: 'visible' });
      if (!(await submit.isEnabled())) await page.waitForFunction((el) => !el.disabled, await submit.elementHandle(), { timeout: 30_000 });
      if (!(await dialog.isVisible())) return attempt;

    }
  }
  await page.screenshot({ path: 'artifacts/chaos-stuck-walk-in.png' });
  throw new Error(`the walk-in of ${visitor.patientName} could not be booked: ${await dialog.innerText()}`);
}

describe('offline desk under chaos', () => {
  test(`${actions} desk actions with seed ${seed}: nothing lost, nothing twice, nothing out of order`, { timeout: 3_600_000 }, async () => {
    console.log(`chaos run: seed ${seed} (SEED=${seed} reproduces it), ${actions} actions`);
    const random = seededRandom(seed);
    const { context } = await newDesk(browser, { width: 1280, height: 800 }, { timezoneId: clinicZone });
    const page = await context.newPage();
    await page.goto(`${proxy.origin}/#/login`);
    await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(demo.doctor);
    await page.getByLabel('كلمة المرور', { exact: true }).fill(demo.password);
    await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
    await waitForFrame(page);
    await page.locator('.sidebar-nav-item', { hasText: 'المواعيد' }).click();
    await page.locator('.rbc-calendar').waitFor();

    const run = `${seed}-${Date.now() % 100000}`;
    // Slots the service already holds (the demo's appointments) are left out: a booking there is
    // refused at the desk itself, which is not what this run is about.
    const taken = new Set((await serviceWorkspace(service.origin)).appointments.map((a) => `${a.appointmentDate.slice(0, 10)} ${a.appointmentTime}`));
    let nextSlot = 0;
    const freeSlot = () => {
      for (;;) {
        const slot = nextSlot++;
        const appointmentDate = clinicDate(1 + Math.floor(slot / 48));
        const appointmentTime = `${String(8 + Math.floor((slot % 48) / 4)).padStart(2, '0')}:${String((slot % 4) * 15).padStart(2, '0')}`;
        if (!taken.has(`${appointmentDate} ${appointmentTime}`)) return { appointmentDate, appointmentTime };
      }
    };
    const figures = { actions: 0, offlineToggles: 0, reloads: 0, reloadsMidReplay: 0, resubmits: 0, queued: 0 };
    const booked = [];
    const queueOrder = [];
    let offline = false;

    for (let i = 0; i < actions; i += 1) {
      // The weather for this action.
      proxy.setStormy(random.chance(0.6));
      if (random.chance(0.15)) {
        offline = !offline;
        figures.offlineToggles += 1;
        await context.setOffline(offline);
      }
      if (random.chance(0.06)) {
        figures.reloads += 1;
        if (!offline && (await queuedIds(page)).length > 0) figures.reloadsMidReplay += 1;
        // In a browser the page itself comes over the network: the restart happens with the network
        // there for the page, which then starts offline again when the outage goes on.
        if (offline) await context.setOffline(false);
        await page.reload();
        if (offline) await context.setOffline(true);
        await waitForFrame(page);
        await page.locator('.rbc-calendar').waitFor();
      }

      const visitor = {
        patientName: `زائر الفوضى ${run} رقم ${i}`,
        patientPhone: `09${String(10_000_000 + i * 7 + (seed % 7)).slice(-8)}`,
        ...freeSlot(),
      };
      figures.resubmits += await bookWalkIn(page, visitor);
      figures.actions += 1;
      booked.push(visitor);
      const queued = await queuedIds(page);
      for (const id of queued) if (!queueOrder.includes(id)) queueOrder.push(id);
    }

    // Calm weather and the network back: the shell replays what waits (a reload starts it too).
    proxy.setStormy(false);
    await context.setOffline(false);
    await page.reload();
    await waitForFrame(page);
    const deadline = Date.now() + 120_000;
    while ((await queuedIds(page)).length > 0) {
      if (Date.now() > deadline) assert.fail(`entries still queued: ${JSON.stringify(await queuedIds(page))}`);
      await page.waitForTimeout(250);
    }
    await page.waitForFunction(() => !document.querySelector('.portal-sync-banner strong')?.textContent?.includes('بانتظار الإنترنت'));

    const workspace = await serviceWorkspace(service.origin);
    const refusedNames = await page.locator('.portal-refusal-row .portal-refusal-label').allInnerTexts();
    const byName = new Map();
    for (const appointment of workspace.appointments) {
      if (!appointment.patientName?.includes(run)) continue;
      byName.set(appointment.patientName, [...(byName.get(appointment.patientName) ?? []), appointment]);
    }
    let lost = 0;
    let duplicated = 0;
    for (const visitor of booked) {
      const stored = byName.get(visitor.patientName) ?? [];
      const refused = refusedNames.some((label) => label === visitor.patientName || label.startsWith(`${visitor.patientName} - `));
      if (stored.length === 0 && !refused) lost += 1;
      if (stored.length > 1 || (stored.length === 1 && refused)) duplicated += 1;
    }
    // Queued bookings reach the service in queue order: their service ids rise in that order.
    const idOf = new Map(workspace.appointments.filter((a) => a.clientRequestId).map((a) => [`walkin-${a.clientRequestId}`, Number(a.id)]));
    const queuedServiceIds = queueOrder.map((id) => idOf.get(id)).filter((id) => id !== undefined);
    let outOfOrder = 0;
    for (let k = 1; k < queuedServiceIds.length; k += 1) if (queuedServiceIds[k] < queuedServiceIds[k - 1]) outOfOrder += 1;
    figures.queued = queueOrder.length;

    if (refusedNames.length) console.log(`refusals: ${(await page.locator('.portal-refusal-card').innerText()).replace(/\n/g, ' | ')}`);
    const bannerCount = await page.locator('.portal-sync-banner', { hasText: 'بانتظار الإنترنت' }).count();
    const faults = FAULT_KINDS.map((kind) => `${kind} ${proxy.faults[kind]}`).join(', ');
    console.log(
      `chaos figures: seed ${seed}; actions ${figures.actions}; faults: ${faults}; offline toggles ${figures.offlineToggles}; ` +
        `reloads ${figures.reloads} (mid-replay ${figures.reloadsMidReplay}); replays of queued entries ${figures.queued}; ` +
        `resubmits after 502 ${figures.resubmits}; refused ${refusedNames.length}; lost ${lost}, duplicated ${duplicated}, out of order ${outOfOrder}; banner count ${bannerCount}`,
    );
    assert.deepEqual({ lost, duplicated, outOfOrder, bannerCount }, { lost: 0, duplicated: 0, outOfOrder: 0, bannerCount: 0 });
    await context.close();
  });
});
