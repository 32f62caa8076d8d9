// The offline desk under a seeded storm. A faulty proxy (the page's API origin) cuts requests before
// and after the service stored them, answers 502 and delays, while the browser goes offline and
// online and the page is reloaded in mid-outage and mid-replay. Meanwhile the desk works through the
// real screens: walk-ins on the board's form, status changes from the board's details panel, weekly
// template edits, chat messages. At the end the service must hold exactly what the desk was told was
// saved: every walk-in and message once (or its refusal in the refusal card), the last status set on
// each appointment, the last template list, the queued work in queue order, nothing in the banner.
// CHAOS_ACTIONS and SEED choose the size and the run; `make chaos` runs 1,000 actions.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo, startService } from './lib/service.mjs';
import { launchChromium, newDesk, screenshot } from './lib/chromium.mjs';
import { clinicDate, clinicZone, eventOf, serviceWorkspace, showDay } from './lib/board.mjs';
import { FAULT_KINDS, seededRandom, startChaosProxy } from './lib/chaosProxy.mjs';

const actions = Number(process.env.CHAOS_ACTIONS || 150);
const seed = process.env.SEED ? Number(process.env.SEED) : 20261215;
const OUTBOX = 'KELVORA_PORTAL_OUTBOX_V1';
// A condition that takes longer than this on a loaded machine is a fault, not slowness.
const PATIENCE = 60_000;

const KINDS = [
  ['walkIn', 0.35],
  ['status', 0.3],
  ['chat', 0.2],
  ['template', 0.15],
];
const STATUS_TITLES = { confirmed: 'تأكيد الموعد', completed: 'إنجاز الموعد', cancelled: 'إلغاء الموعد' };
const TIME_PAIRS = [
  ['08:00', '12:00'],
  ['09:00', '13:00'],
  ['09:30', '14:30'],
  ['15:00', '19:00'],
  ['16:00', '20:00'],
  ['17:15', '21:45'],
];
const PAGES = {
  walkIn: { label: 'المواعيد', ready: '.rbc-calendar' },
  status: { label: 'المواعيد', ready: '.rbc-calendar' },
  chat: { label: 'الدردشة', ready: '.chat-page' },
  template: { label: 'الجدول الأسبوعي', ready: 'main .entity-card' },
};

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

const outbox = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '[]'), OUTBOX);

async function apiData(path) {
  const token = await apiSignIn(service.origin, demo.doctor);
  const response = await fetch(`${service.origin}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(response.status, 200, path);
  return (await response.json()).data;
}

/** The desk on the page an action needs: through the sidebar, as staff move between screens. */
async function onPage(page, kind, where) {
  const target = PAGES[kind];
  if (where.label !== target.label) {
    await page.locator('.sidebar-nav-item', { hasText: target.label }).click();
    where.label = target.label;
    where.day = null;
    where.chat = null;
  }
  await page.locator(target.ready).first().waitFor({ timeout: PATIENCE });
}

/** A dialog closes once the screen has sent or queued its work; one that stays open was refused. */
async function closes(page, dialog, what) {
  try {
    await dialog.waitFor({ state: 'detached', timeout: PATIENCE });
  } catch {
    await screenshot(page, 'chaos-refused');
    throw new Error(`${what} was not accepted by the desk: ${await dialog.innerText().catch(() => '')}`);
  }
}

async function bookWalkIn(page, visitor) {
  await page.getByRole('button', { name: 'إضافة حجز زائر' }).click();
  const dialog = page.getByRole('dialog', { name: 'إضافة حجز زائر' });
  await dialog.waitFor();
  await dialog.getByLabel('اسم الزائر').fill(visitor.patientName);
  await dialog.getByLabel('رقم الهاتف (مطلوب)').fill(visitor.patientPhone);
  await dialog.getByLabel('التاريخ').fill(visitor.appointmentDate);
  await dialog.getByLabel('الوقت').fill(visitor.appointmentTime);
  await dialog.getByRole('button', { name: 'إضافة موعد' }).click();
  await closes(page, dialog, `the walk-in of ${visitor.patientName}`);
}

/** Opens the appointment's details on the board and sets one of the statuses the panel offers. */
async function changeStatus(page, where, appointment, random) {
  if (where.day !== appointment.appointmentDate) {
    await showDay(page, appointment.appointmentDate);
    where.day = appointment.appointmentDate;
  }
  await eventOf(page, appointment).first().click();
  const panel = page.locator('.appointment-details');
  await panel.waitFor();
  // The panel offers every status but the one it shows; the desk picks one of those.
  const offered = [];
  for (const [value, title] of Object.entries(STATUS_TITLES)) {
    if ((await panel.getByRole('button', { name: title }).count()) > 0) offered.push(value);
  }
  const status = random.pick(offered);
  await panel.getByRole('button', { name: STATUS_TITLES[status] }).click();
  const dialog = page.getByRole('dialog', { name: STATUS_TITLES[status] });
  await dialog.waitFor();
  await dialog.locator('textarea').fill(`${status} ${appointment.changes}`);
  await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
  await closes(page, dialog, `the status ${status} of ${appointment.patientName}`);
  return status;
}

async function sendChat(page, where, chatName, text) {
  if (where.chat !== chatName) {
    await page.locator('.chat-list-row', { hasText: chatName }).click();
    await page.locator('.chat-thread-header h3', { hasText: chatName }).waitFor();
    where.chat = chatName;
  }
  const box = page.getByPlaceholder('اكتب رسالة...');
  await box.fill(text);
  await box.press('Enter');
  // The box empties once the message is sent or kept for later; a refusal leaves the text in it.
  try {
    await page.waitForFunction((el) => el.value === '', await box.elementHandle(), { timeout: PATIENCE });
  } catch {
    await screenshot(page, 'chaos-refused');
    throw new Error(`the message "${text}" was not accepted: ${await page.locator('.chat-error').innerText().catch(() => '')}`);
  }
}

async function editTemplate(page, index, [start, end]) {
  await page.locator('main .entity-card').nth(index).getByRole('button', { name: 'تعديل' }).click();
  const dialog = page.getByRole('dialog', { name: 'تعديل قالب أسبوعي' });
  await dialog.waitFor();
  await dialog.getByLabel('وقت البدء').fill(start);
  await dialog.getByLabel('وقت الانتهاء').fill(end);
  await dialog.getByRole('button', { name: 'حفظ التعديل' }).click();
  await closes(page, dialog, `the template edit ${start}-${end}`);
}

/** Rising ids in a list of service ids: how many steps go backwards. */
function backwardSteps(ids) {
  let count = 0;
  for (let k = 1; k < ids.length; k += 1) if (ids[k] < ids[k - 1]) count += 1;
  return count;
}

describe('offline desk under chaos', () => {
  test(`${actions} desk actions with seed ${seed}: nothing lost, nothing twice, nothing out of order`, { timeout: 3 * 3_600_000 }, async () => {
    console.log(`chaos run: seed ${seed} (SEED=${seed} reproduces it), ${actions} actions`);
    const random = seededRandom(seed);
    const { context } = await newDesk(browser, { width: 1280, height: 800 }, { timezoneId: clinicZone });
    const page = await context.newPage();
    await page.goto(`${proxy.origin}/#/login`);
    await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(demo.doctor);
    await page.getByLabel('كلمة المرور', { exact: true }).fill(demo.password);
    await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
    const frame = page.locator('aside.sidebar .sidebar-identity h2');
    await frame.waitFor({ timeout: PATIENCE });
    const where = { label: null, day: null, chat: null };

    const run = `${seed}-${Date.now() % 100000}`;
    const start = await serviceWorkspace(service.origin);
    // Walk-ins go into slots the demo leaves free, so the only refusal a booking can meet is one the
    // desk itself caused.
    const taken = new Set(start.appointments.map((a) => `${a.appointmentDate.slice(0, 10)} ${a.appointmentTime}`));
    let nextSlot = 0;
    const freeSlot = () => {
      for (;;) {
        const slot = nextSlot++;
        const appointmentDate = clinicDate(2 + Math.floor(slot / 48));
        const appointmentTime = `${String(8 + Math.floor((slot % 48) / 4)).padStart(2, '0')}:${String((slot % 4) * 15).padStart(2, '0')}`;
        if (!taken.has(`${appointmentDate} ${appointmentTime}`)) return { appointmentDate, appointmentTime };
      }
    };
    // Status changes go to tomorrow's demo appointments, a day the walk-ins leave alone.
    const tomorrow = clinicDate(1);
    const statusTargets = start.appointments
      .filter((a) => a.appointmentDate.slice(0, 10) === tomorrow)
      .map((a) => ({ id: String(a.id), patientName: a.patientName, appointmentDate: tomorrow, appointmentTime: a.appointmentTime, status: a.status, changes: 0 }));
    assert.ok(statusTargets.length >= 2, 'tomorrow holds demo appointments');
    const chats = await apiData('/api/chats');
    const chat = chats.find((c) => c.type !== 'support' && c.participantIds.includes('demo-patient-1'));
    assert.ok(chat, 'the demo chat with ليلى حداد');
    const chatName = 'ليلى حداد';
    let templates = start.doctor.shifts.map((s) => ({ days: s.days, startTime: s.startTime, endTime: s.endTime }));

    const figures = { offlineToggles: 0, reloads: 0, reloadsMidReplay: 0 };
    const done = { walkIn: 0, status: 0, chat: 0, template: 0 };
    const spent = { walkIn: 0, status: 0, chat: 0, template: 0 };
    const runStart = Date.now();
    const booked = [];
    const messages = [];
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
        if (!offline && (await outbox(page)).length > 0) figures.reloadsMidReplay += 1;
        // In a browser the page itself comes over the network: the restart happens with the network
        // there for the page, which then starts offline again when the outage goes on.
        if (offline) await context.setOffline(false);
        await page.reload();
        if (offline) await context.setOffline(true);
        await frame.waitFor({ timeout: PATIENCE });
        where.day = null;
        where.chat = null;
      }

      let roll = random.next();
      let kind = KINDS.find(([, weight]) => (roll -= weight) < 0)?.[0] ?? 'walkIn';
      // Without network a chat can be written to only when it is open already: the chat list
      // comes from the service. The desk books a walk-in instead.
      if (kind === 'chat' && offline && !(where.label === PAGES.chat.label && where.chat === chatName)) kind = 'walkIn';
      const began = Date.now();
      await onPage(page, kind, where);
      if (kind === 'walkIn') {
        const visitor = {
          patientName: `زائر الفوضى ${run} رقم ${i}`,
          patientPhone: `09${String(10_000_000 + i * 7 + (seed % 7)).slice(-8)}`,
          ...freeSlot(),
        };
        await bookWalkIn(page, visitor);
        booked.push(visitor);
      } else if (kind === 'status') {
        const target = random.pick(statusTargets);
        target.changes += 1;
        target.status = await changeStatus(page, where, target, random);
      } else if (kind === 'chat') {
        const text = `رسالة الفوضى ${run} رقم ${i}`;
        await sendChat(page, where, chatName, text);
        messages.push(text);
      } else {
        const index = random.below(templates.length);
        const times = random.pick(TIME_PAIRS.filter(([s, e]) => s !== templates[index].startTime || e !== templates[index].endTime));
        await editTemplate(page, index, times);
        templates = templates.map((t, k) => (k === index ? { ...t, startTime: times[0], endTime: times[1] } : t));
      }
      done[kind] += 1;
      spent[kind] += Date.now() - began;
      if ((i + 1) % 100 === 0 && i + 1 < actions) console.log(`chaos run: ${i + 1} of ${actions} actions done`);
      for (const entry of await outbox(page)) if (!queueOrder.includes(entry.id)) queueOrder.push(entry.id);
    }

    // Calm weather and the network back: a reload replays the desk's work, opening the chat sends its messages.
    proxy.setStormy(false);
    await context.setOffline(false);
    await page.reload();
    await frame.waitFor({ timeout: PATIENCE });
    where.label = null;
    const staffLeft = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '[]').filter((e) => e.type.startsWith('staff.')).length, OUTBOX);
    await page.waitForFunction((key) => !JSON.parse(localStorage.getItem(key) || '[]').some((e) => e.type.startsWith('staff.')), OUTBOX, { timeout: 120_000 }).catch(async () => {
      assert.fail(`staff entries still queued: ${await staffLeft()}`);
    });
    await onPage(page, 'chat', where);
    await sendChatsQueued(page, chatName);
    await page.locator('.portal-sync-banner', { hasText: 'بانتظار الإنترنت' }).waitFor({ state: 'detached', timeout: PATIENCE });

    // What the service holds.
    const workspace = await serviceWorkspace(service.origin);
    const refusalRows = await page.locator('.portal-refusal-row .portal-refusal-label').allInnerTexts();
    const refusedWalkIn = (visitor) => refusalRows.some((label) => label === `${visitor.patientName} - ${visitor.appointmentDate} - ${visitor.appointmentTime}`);
    let lost = 0;
    let duplicated = 0;
    const problems = [];
    for (const visitor of booked) {
      const stored = workspace.appointments.filter((a) => a.patientName === visitor.patientName);
      const refused = refusedWalkIn(visitor);
      if (stored.length === 0 && !refused) (lost += 1), problems.push(`walk-in lost: ${visitor.patientName}`);
      if (stored.length + (refused ? 1 : 0) > 1) (duplicated += 1), problems.push(`walk-in twice: ${visitor.patientName} stored ${stored.length}, refused ${refused}`);
    }
    let outOfOrder = 0;
    for (const target of statusTargets) {
      const stored = workspace.appointments.find((a) => String(a.id) === target.id);
      // The last status set is the one the service holds, with the note of that change.
      if (stored.status !== target.status || (target.changes > 0 && stored.statusNote !== `${target.status} ${target.changes}`)) {
        outOfOrder += 1;
        problems.push(`status of ${target.patientName} ${target.appointmentTime}: service ${stored.status} "${stored.statusNote}", last set ${target.status} (change ${target.changes})`);
      }
    }
    const storedTemplates = workspace.doctor.shifts.map((s) => ({ days: s.days, startTime: s.startTime, endTime: s.endTime }));
    if (JSON.stringify(storedTemplates) !== JSON.stringify(templates)) {
      outOfOrder += 1;
      problems.push(`templates: service ${JSON.stringify(storedTemplates)}, last saved ${JSON.stringify(templates)}`);
    }
    const thread = (await apiData(`/api/chats/${encodeURIComponent(chat.id)}/messages?limit=200`)).map((m) => m.text).filter((text) => text.includes(run));
    for (const text of messages) {
      const count = thread.filter((stored) => stored === text).length;
      if (count === 0) (lost += 1), problems.push(`message lost: ${text}`);
      if (count > 1) (duplicated += 1), problems.push(`message ${count} times: ${text}`);
    }
    // Messages stand in the thread in the order the desk wrote them.
    const chatOrder = backwardSteps(thread.map((text) => messages.indexOf(text)));
    if (chatOrder) (outOfOrder += chatOrder), problems.push(`messages out of the order written: ${chatOrder}`);
    // Queued bookings reach the service in queue order: their service ids rise in that order.
    const idOf = new Map(workspace.appointments.filter((a) => a.clientRequestId).map((a) => [`walkin-${a.clientRequestId}`, Number(a.id)]));
    const walkInOrder = backwardSteps(queueOrder.map((id) => idOf.get(id)).filter((id) => id !== undefined));
    if (walkInOrder) (outOfOrder += walkInOrder), problems.push(`queued walk-ins stored out of queue order: ${walkInOrder}`);
    const unshown = refusalRows.length - booked.filter(refusedWalkIn).length;
    if (unshown) problems.push(`refusal rows that name no walk-in of this run: ${unshown}`);

    if (refusalRows.length) console.log(`refusals: ${(await page.locator('.portal-refusal-card').innerText()).replace(/\n/g, ' | ')}`);
    const bannerCount = await page.locator('.portal-sync-banner', { hasText: 'بانتظار الإنترنت' }).count();
    const faults = FAULT_KINDS.map((kind) => `${kind} ${proxy.faults[kind]}`).join(', ');
    const kinds = Object.entries(done).map(([kind, count]) => `${kind} ${count}`).join(', ');
    console.log(
      `chaos figures: seed ${seed}; actions ${actions} (${kinds}); faults: ${faults}; offline toggles ${figures.offlineToggles}; ` +
        `reloads ${figures.reloads} (mid-replay ${figures.reloadsMidReplay}); replays of queued entries ${queueOrder.length}; ` +
        `refused ${refusalRows.length}; lost ${lost}, duplicated ${duplicated}, out of order ${outOfOrder}; banner count ${bannerCount}`,
    );
    const pace = Object.entries(done).map(([kind, count]) => `${kind} ${count ? Math.round(spent[kind] / count) : 0} ms`).join(', ');
    console.log(`chaos time: ${Math.round((Date.now() - runStart) / 1000)} s; mean time per action: ${pace}`);
    for (const problem of problems) console.log(`chaos problem: ${problem}`);
    assert.deepEqual({ lost, duplicated, outOfOrder, bannerCount, unshown }, { lost: 0, duplicated: 0, outOfOrder: 0, bannerCount: 0, unshown: 0 });
    await context.close();
  });
});

/** Opens the chat so that its queued messages are sent, and waits until none is queued. */
async function sendChatsQueued(page, chatName) {
  await page.locator('.chat-list-row', { hasText: chatName }).click();
  await page.locator('.chat-thread-header h3', { hasText: chatName }).waitFor();
  await page.waitForFunction((key) => !JSON.parse(localStorage.getItem(key) || '[]').some((e) => e.type === 'chat.message'), OUTBOX, { timeout: 120_000 });
}
