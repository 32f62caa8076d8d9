// The offline desk under a seeded storm. A faulty proxy (the page's API origin) cuts requests before
// and after the service stored them, answers 502 and 504, delays and holds answers, answers past the
// desk's patience, and delivers requests twice, at once or seconds later (lib/chaosProxy.mjs); the
// browser goes offline and online; the page is reloaded in mid-outage and mid-replay; the service is
// killed with SIGKILL in the middle of a replay and started again on the same database; the session
// is ended now and then and the desk signs in again. Meanwhile the desk works through the real
// screens: walk-ins on the board's form, status changes from the board's details panel, weekly
// template edits, chat messages; now and then it gives up on a dialog that saves too slowly, as
// staff do: such work is "maybe" (stored at most once, never over a later confirmed change).
// At the end the service must hold exactly what the desk was told was saved: every walk-in and
// message once (or its refusal in the refusal card), the last status confirmed on each appointment,
// the last template list confirmed, the work that went through the queue in queue order, nothing in
// the banner.
// CHAOS_ACTIONS and SEED choose the size and the run; `make chaos` runs 1,000 actions. Without SEED
// the run is the fixed seed followed by the seeds that once found a fault (REGRESSIONS).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo, startService } from './lib/service.mjs';
import { launchChromium, newDesk, screenshot } from './lib/chromium.mjs';
import { clinicDate, clinicZone, eventOf, serviceWorkspace, showDay } from './lib/board.mjs';
import { FAULT_KINDS, seededRandom, startChaosProxy } from './lib/chaosProxy.mjs';

const actions = Number(process.env.CHAOS_ACTIONS || 150);
const FIXED_SEED = 20261215;
// Seeds that found a fault, each run again as a short run: the actions from `from` on, the desk's
// choices of the actions before it drawn and passed over.
const REGRESSIONS = [
  { seed: 5150713, from: 0, actions: 40 },
  { seed: 27182818, from: 0, actions: 40 },
  // Action 72, a chat message written right after one sent under the storm: neither sent nor kept.
  { seed: 731858442, from: 60, actions: 20 },
  // Actions 145-146: template 0 edited and queued, then accepted by a replay; the page reloaded
  // offline on a stored Workspace older than that list; template 1 edited: the list sent was built
  // on the stored copy, without the first edit, which was undone.
  { seed: 623595824, from: 110, actions: 40 },
  // Action 385: a kill armed as the session was ended went off under the reload of the page.
  { seed: 263198266, from: 380, actions: 15 },
  // Actions 897-899: work queued offline, the session ended as the network came back; the page,
  // started again on the sign-in screen, threw away the work kept aside for its account.
  { seed: 673429529, from: 880, actions: 25 },
  // Action 370: a reload planned while a kill went off met the service down (the browser's own error
  // page); the desk reloads once the service is back.
  { seed: 922380933, from: 355, actions: 20 },
  // Action 185: a replayed answer took the browser offline while a reload fetched the page's own
  // script; the page stayed blank.
  { seed: 794694385, from: 170, actions: 20 },
  // Action 31: a reload, then the network gone at once; the screen groups the page loads after its
  // entry had not come, and a browser without its HTTP cache could not show the Workspace.
  { seed: 595737054, from: 25, actions: 20 },
];
const RUNS = process.env.SEED
  ? [{ seed: Number(process.env.SEED), from: Number(process.env.CHAOS_FROM || 0), actions }]
  : [{ seed: FIXED_SEED, from: 0, actions }, ...REGRESSIONS];
const OUTBOX = 'KELVORA_PORTAL_OUTBOX_V1';
// A condition that takes longer than this on a loaded machine is a fault, not slowness.
const PATIENCE = 60_000;
// How long a desk waits for a dialog that is saving before it may give up and press cancel.
const DESK_PATIENCE = 8_000;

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

/**
 * The weather and the desk's choices of one action, drawn as the same count of numbers whatever
 * the page shows, so that a run can pass over the first actions of a seed and keep its later ones.
 */
function planAction(random) {
  return {
    stormy: random.chance(0.6),
    toggleOffline: random.chance(0.15),
    reload: random.chance(0.06),
    kill: random.chance(0.03),
    endSession: random.chance(0.015),
    givesUp: random.chance(0.5),
    kind: random.next(),
    first: random.next(),
    second: random.next(),
  };
}
const pickBy = (roll, list) => list[Math.floor(roll * list.length)];

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const outbox = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '[]'), OUTBOX);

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

/**
 * A dialog closes once the screen has sent or queued its work: "sure". One still saving after the
 * desk's patience may be given up with its cancel button: "maybe". One that stays open was refused.
 */
async function closes(page, dialog, what, givesUp) {
  try {
    await dialog.waitFor({ state: 'detached', timeout: givesUp ? DESK_PATIENCE : PATIENCE });
    return 'sure';
  } catch {
    // still open
  }
  const cancel = dialog.getByRole('button', { name: 'إلغاء', exact: true });
  if (givesUp && (await cancel.isEnabled().catch(() => false))) {
    await cancel.click().catch(() => {});
    await dialog.waitFor({ state: 'detached', timeout: PATIENCE }).catch(() => {});
    if ((await dialog.count()) === 0) return 'maybe';
  }
  try {
    await dialog.waitFor({ state: 'detached', timeout: PATIENCE });
    return 'sure';
  } catch {
    await screenshot(page, 'chaos-refused');
    throw new Error(`${what} was not accepted by the desk: ${await dialog.innerText().catch(() => '')}`);
  }
}

async function bookWalkIn(page, visitor, givesUp) {
  await page.getByRole('button', { name: 'إضافة حجز زائر' }).click();
  const dialog = page.getByRole('dialog', { name: 'إضافة حجز زائر' });
  await dialog.waitFor();
  await dialog.getByLabel('اسم الزائر').fill(visitor.patientName);
  await dialog.getByLabel('رقم الهاتف (مطلوب)').fill(visitor.patientPhone);
  await dialog.getByLabel('التاريخ').fill(visitor.appointmentDate);
  await dialog.getByLabel('الوقت').fill(visitor.appointmentTime);
  await dialog.getByRole('button', { name: 'إضافة موعد' }).click();
  return closes(page, dialog, `the walk-in of ${visitor.patientName}`, givesUp);
}

/** Opens the appointment's details on the board and sets one of the statuses the panel offers. */
async function changeStatus(page, where, appointment, roll, note, givesUp) {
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
  const status = pickBy(roll, offered);
  await panel.getByRole('button', { name: STATUS_TITLES[status] }).click();
  const dialog = page.getByRole('dialog', { name: STATUS_TITLES[status] });
  await dialog.waitFor();
  await dialog.locator('textarea').fill(note(status));
  await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
  return { status, outcome: await closes(page, dialog, `the status ${status} of ${appointment.patientName}`, givesUp) };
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

async function editTemplate(page, index, [start, end], givesUp) {
  await page.locator('main .entity-card').nth(index).getByRole('button', { name: 'تعديل' }).click();
  const dialog = page.getByRole('dialog', { name: 'تعديل قالب أسبوعي' });
  await dialog.waitFor();
  await dialog.getByLabel('وقت البدء').fill(start);
  await dialog.getByLabel('وقت الانتهاء').fill(end);
  await dialog.getByRole('button', { name: 'حفظ التعديل' }).click();
  return closes(page, dialog, `the template edit ${start}-${end}`, givesUp);
}

/** Rising ids in a list of service ids: how many steps go backwards. */
function backwardSteps(ids) {
  let count = 0;
  for (let k = 1; k < ids.length; k += 1) if (ids[k] < ids[k - 1]) count += 1;
  return count;
}

/** A value the desk set and was told was saved replaces what the record may hold; one given up adds to it. */
function settle(acceptable, value, outcome) {
  return outcome === 'sure' ? [value] : [...acceptable, value];
}

async function signIn(page) {
  await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(demo.doctor);
  await page.getByLabel('كلمة المرور', { exact: true }).fill(demo.password);
  await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
  await page.locator('aside.sidebar .sidebar-identity h2').waitFor({ timeout: PATIENCE });
}

/** Opens the chat so that its queued messages are sent, and waits until none is queued. */
async function sendChatsQueued(page, chatName) {
  await page.locator('.chat-list-row', { hasText: chatName }).click();
  await page.locator('.chat-thread-header h3', { hasText: chatName }).waitFor();
  await page.waitForFunction((key) => !JSON.parse(localStorage.getItem(key) || '[]').some((e) => e.type === 'chat.message'), OUTBOX, { timeout: 120_000 });
}

async function chaosRun({ seed, from, actions: count }) {
  const runStart = Date.now();
  console.log(`chaos run: seed ${seed} (SEED=${seed} reproduces it), ${count} actions${from ? ` from action ${from}` : ''}`);
  const service = await startService();
  const figures = { offlineToggles: 0, reloads: 0, reloadsMidReplay: 0, kills: 0, sessionsEnded: 0, signIns: 0 };
  let offline = false;
  let calm = false;
  let context;
  let page;
  let restarting = Promise.resolve();
  let reloading = false;
  // The browser goes offline on its own when the proxy says so (a switch while an answer is on its way).
  // Whoever waits on the service's answer hears of such a switch at once.
  const offlineHeard = [];
  const wentOffline = () => new Promise((resolve) => offlineHeard.push(resolve));
  const goOffline = async () => {
    if (offline || calm || !context) return;
    tell('offline while an answer is on its way');
    offline = true;
    figures.offlineToggles += 1;
    // A reload under way fetches the page itself over the network (a browser's page comes from the
    // service); the switch follows once the page has come.
    if (!reloading) await context.setOffline(true);
    for (const heard of offlineHeard.splice(0)) heard();
  };
  const proxy = await startChaosProxy(service.origin, seededRandom(seed + 1), { hooks: { offline: goOffline } });
  // The last actions and events, told when the run fails.
  const trail = [];
  const tell = (text) => {
    trail.push(`${new Date().toISOString().slice(11, 23)} ${text}`);
    if (trail.length > 150) trail.shift();
  };
  try {
    const random = seededRandom(seed);
    for (let i = 0; i < from; i += 1) planAction(random);
    // The desk's browser keeps its HTTP cache, as every browser does: the portal's files (the screen
    // groups loaded after the entry included) are at hand when the network goes right after a
    // reload. Nothing may go outside the machine.
    let outside;
    ({ context, outside } = await newDesk(browser, { width: 1280, height: 800 }, { timezoneId: clinicZone, httpCache: true }));
    // What comes from the service (the chat list, a dialog's answer) may come 40 s late.
    context.setDefaultTimeout(PATIENCE);
    page = await context.newPage();
    // What the page itself reports goes into the trail told on failure.
    page.on('pageerror', (error) => tell(`page error: ${error.message}`));
    page.on('console', (message) => {
      // The browser's own line for each request the storm fails is left out.
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) tell(`console: ${message.text().slice(0, 300)}`);
    });
    await page.goto(`${proxy.origin}/#/login`);
    await signIn(page);
    const frame = page.locator('aside.sidebar .sidebar-identity h2');
    const loginField = page.getByLabel('البريد الإلكتروني أو رقم الهاتف');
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
      .map((a) => ({
        id: String(a.id),
        patientName: a.patientName,
        appointmentDate: tomorrow,
        appointmentTime: a.appointmentTime,
        changes: 0,
        acceptable: [`${a.status} ${a.statusNote ?? ''}`],
      }));
    assert.ok(statusTargets.length >= 2, 'tomorrow holds demo appointments');
    const apiData = async (path) => {
      const token = await apiSignIn(service.origin, demo.doctor);
      const response = await fetch(`${service.origin}${path}`, { headers: { Authorization: `Bearer ${token}` } });
      assert.equal(response.status, 200, path);
      return (await response.json()).data;
    };
    const chats = await apiData('/api/chats');
    const chat = chats.find((c) => c.type !== 'support' && c.participantIds.includes('demo-patient-1'));
    assert.ok(chat, 'the demo chat with ليلى حداد');
    const chatName = 'ليلى حداد';
    // What each template may hold at the end, and what the desk last set on it.
    const templates = start.doctor.shifts.map((s) => ({ days: s.days, last: `${s.startTime}-${s.endTime}`, acceptable: [`${s.startTime}-${s.endTime}`] }));

    const done = { walkIn: 0, status: 0, chat: 0, template: 0 };
    const maybe = { walkIn: 0, status: 0, template: 0 };
    const spent = { walkIn: 0, status: 0, chat: 0, template: 0 };
    const booked = [];
    const messages = [];
    const queued = new Map(); // walk-in entry id -> { clientRequestId, queuedAt }, in the order first seen
    const noteQueue = async () => {
      for (const entry of await outbox(page))
        if (entry.type === 'staff.appointment.walkIn' && !queued.has(entry.id))
          queued.set(entry.id, { clientRequestId: entry.clientRequestId, queuedAt: Date.parse(entry.createdAt) });
    };
    const staffQueued = async () => (await outbox(page)).some((e) => e.type.startsWith('staff.'));

    // The page itself comes from the service: a reload that meets the service killed or restarting, or
    // the network cut under it, ends on the browser's own error page, and the desk reloads again once
    // the service is back.
    const reloadPage = async () => {
      reloading = true;
      try {
        for (let attempt = 1; ; attempt += 1) {
          if (offline) await context.setOffline(false);
          try {
            await page.reload();
            return;
          } catch (error) {
            if (attempt === 3 || !String(error.message).includes('net::ERR_')) throw error;
            tell(`the reload met ${error.message.split('\n')[0]}`);
            await restarting;
          }
        }
      } finally {
        reloading = false;
      }
    };

    // The network comes back, counted as a switch of the storm's.
    const goOnline = async () => {
      if (!offline) return;
      offline = false;
      figures.offlineToggles += 1;
      await context.setOffline(false);
    };

    for (let i = from; i < from + count; i += 1) {
      const plan = planAction(random);
      // The weather for this action.
      proxy.setStormy(plan.stormy);
      if (await loginField.isVisible()) {
        // The page signed the desk out (an answer 401); the desk signs in again.
        figures.signIns += 1;
        await signIn(page);
        where.label = null;
      }
      if (plan.toggleOffline) {
        offline = !offline;
        figures.offlineToggles += 1;
        await context.setOffline(offline);
      }
      if (plan.reload) {
        figures.reloads += 1;
        if (!offline && (await staffQueued())) figures.reloadsMidReplay += 1;
        // In a browser the page itself comes over the network: the restart happens with the network
        // there for the page, which then starts offline again when the outage goes on.
        await reloadPage();
        if (offline) await context.setOffline(true);
        await frame.waitFor({ timeout: PATIENCE });
        where.label = null;
      }
      if (plan.kill && (await staffQueued())) {
        // The service dies as the replay's next write reaches it, and comes back on the same database.
        proxy.killAtNextWrite(() => {
          tell('service killed');
          figures.kills += 1;
          restarting = service.kill().then(() => service.restart());
        });
        await goOnline();
      }
      if (plan.endSession && !offline) {
        // The session is ended on the service; the desk meets the sign-in screen and signs in again.
        // A kill armed but not yet set off would end the service under the reload of the page it serves.
        proxy.killAtNextWrite(null);
        await restarting;
        figures.sessionsEnded += 1;
        service.admin('end-sessions', '--identifier', demo.doctor);
        proxy.setStormy(false);
        await page.reload();
        await loginField.waitFor({ timeout: PATIENCE });
        figures.signIns += 1;
        await signIn(page);
        proxy.setStormy(plan.stormy);
        where.label = null;
      }

      let roll = plan.kind;
      let kind = KINDS.find(([, weight]) => (roll -= weight) < 0)?.[0] ?? 'walkIn';
      // Without network a chat can be written to only when it is open already: the chat list
      // comes from the service. The desk books a walk-in instead.
      if (kind === 'chat' && offline && !(where.label === PAGES.chat.label && where.chat === chatName)) kind = 'walkIn';
      // Chat has no dialog to give up on: a message typed is sent or kept.
      const givesUp = plan.givesUp;
      const began = Date.now();
      tell(`action ${i}: ${kind}${plan.stormy ? ', stormy' : ''}${offline ? ', offline' : ''}${plan.reload ? ', after a reload' : ''}${plan.endSession && !offline ? ', after the session ended' : ''}`);
      await onPage(page, kind, where);
      if (kind === 'walkIn') {
        const visitor = {
          patientName: `زائر الفوضى ${run} رقم ${i}`,
          patientPhone: `09${String(10_000_000 + i * 7 + (seed % 7)).slice(-8)}`,
          ...freeSlot(),
        };
        visitor.outcome = await bookWalkIn(page, visitor, givesUp);
        booked.push(visitor);
      } else if (kind === 'status') {
        const target = pickBy(plan.first, statusTargets);
        target.changes += 1;
        const note = (status) => `${status} ${target.changes}`;
        const { status, outcome } = await changeStatus(page, where, target, plan.second, note, givesUp);
        tell(`${target.patientName} ${target.appointmentTime} set to ${status} ${note(status)} (${outcome})`);
        target.acceptable = settle(target.acceptable, `${status} ${note(status)}`, outcome);
        if (outcome === 'maybe') maybe.status += 1;
      } else if (kind === 'chat') {
        // The chat list comes from the service: when the network goes before it is shown (an answer
        // cut by an offline switch, before or while the list is on its way), the desk waits for the
        // network to come back.
        const row = page.locator('.chat-list-row', { hasText: chatName });
        let listShown = where.chat === chatName;
        while (!listShown) {
          if (offline) {
            tell('the network comes back for the chat list');
            await goOnline();
          }
          const gone = wentOffline();
          if (offline) continue;
          listShown = await Promise.race([row.waitFor().then(() => true), gone.then(() => false)]);
        }
        const text = `رسالة الفوضى ${run} رقم ${i}`;
        await sendChat(page, where, chatName, text);
        messages.push(text);
      } else {
        const index = Math.floor(plan.first * templates.length);
        const times = pickBy(plan.second, TIME_PAIRS.filter(([s, e]) => `${s}-${e}` !== templates[index].last));
        const outcome = await editTemplate(page, index, times, givesUp);
        tell(`template ${index} set to ${times.join('-')} (${outcome})`);
        templates[index].last = times.join('-');
        templates[index].acceptable = settle(templates[index].acceptable, templates[index].last, outcome);
        if (outcome === 'maybe') maybe.template += 1;
      }
      done[kind] += 1;
      spent[kind] += Date.now() - began;
      if ((i + 1 - from) % 100 === 0 && i + 1 < from + count) console.log(`chaos run: ${i + 1 - from} of ${count} actions done`);
      await noteQueue();
    }
    maybe.walkIn = booked.filter((v) => v.outcome === 'maybe').length;

    // Calm weather, the service up and the network back: a reload replays the desk's work, opening
    // the chat sends its messages.
    calm = true;
    proxy.setStormy(false);
    proxy.killAtNextWrite(null);
    await restarting;
    await context.setOffline(false);
    offline = false;
    await page.reload();
    if (await loginField.isVisible()) {
      figures.signIns += 1;
      await signIn(page);
    }
    await frame.waitFor({ timeout: PATIENCE });
    where.label = null;
    await page.waitForFunction((key) => !JSON.parse(localStorage.getItem(key) || '[]').some((e) => e.type.startsWith('staff.')), OUTBOX, { timeout: 120_000 }).catch(async () => {
      assert.fail(`staff entries still queued: ${(await outbox(page)).filter((e) => e.type.startsWith('staff.')).length}`);
    });
    await onPage(page, 'chat', where);
    await sendChatsQueued(page, chatName);
    await page.locator('.portal-sync-banner', { hasText: 'بانتظار الإنترنت' }).waitFor({ state: 'detached', timeout: PATIENCE });
    // Answers still held and second deliveries still to come reach the service before it is read.
    await proxy.settled();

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
      if (stored.length === 0 && !refused && visitor.outcome === 'sure') (lost += 1), problems.push(`walk-in lost: ${visitor.patientName}`);
      if (stored.length + (refused ? 1 : 0) > 1) (duplicated += 1), problems.push(`walk-in twice: ${visitor.patientName} stored ${stored.length}, refused ${refused}`);
    }
    let outOfOrder = 0;
    for (const target of statusTargets) {
      const stored = workspace.appointments.find((a) => String(a.id) === target.id);
      // The last status confirmed is the one the service holds, with the note of that change (or a
      // later one the desk gave up on).
      const held = `${stored.status} ${stored.statusNote ?? ''}`;
      if (!target.acceptable.includes(held)) {
        outOfOrder += 1;
        problems.push(`status of ${target.patientName} ${target.appointmentTime}: service "${held}", expected one of ${JSON.stringify(target.acceptable)}`);
      }
    }
    const storedTemplates = workspace.doctor.shifts;
    const templatesHeld =
      storedTemplates.length === templates.length &&
      storedTemplates.every((s, k) => JSON.stringify(s.days) === JSON.stringify(templates[k].days) && templates[k].acceptable.includes(`${s.startTime}-${s.endTime}`));
    if (!templatesHeld) {
      outOfOrder += 1;
      problems.push(`templates: service ${JSON.stringify(storedTemplates.map((s) => `${s.startTime}-${s.endTime}`))}, expected ${JSON.stringify(templates.map((t) => t.acceptable))}`);
    }
    const thread = (await apiData(`/api/chats/${encodeURIComponent(chat.id)}/messages?limit=200`)).map((m) => m.text).filter((text) => text.includes(run));
    for (const text of messages) {
      const stored = thread.filter((s) => s === text).length;
      if (stored === 0) (lost += 1), problems.push(`message lost: ${text}`);
      if (stored > 1) (duplicated += 1), problems.push(`message ${stored} times: ${text}`);
    }
    // Messages stand in the thread in the order the desk wrote them.
    const chatOrder = backwardSteps(thread.map((text) => messages.indexOf(text)));
    if (chatOrder) (outOfOrder += chatOrder), problems.push(`messages out of the order written: ${chatOrder}`);
    // Walk-ins the queue stored (the service stored them after they were queued, not by their own
    // first send) reach the service in queue order: their service ids rise in that order.
    const idOf = new Map(workspace.appointments.filter((a) => a.clientRequestId).map((a) => [a.clientRequestId, Number(a.id)]));
    const throughQueue = [...queued.values()].filter((e) => proxy.walkInCreated.get(e.clientRequestId) > e.queuedAt);
    const walkInOrder = backwardSteps(throughQueue.map((e) => idOf.get(e.clientRequestId)).filter((id) => id !== undefined));
    if (walkInOrder) (outOfOrder += walkInOrder), problems.push(`queued walk-ins stored out of queue order: ${walkInOrder}`);
    const unshown = refusalRows.length - booked.filter(refusedWalkIn).length;
    if (unshown) problems.push(`refusal rows that name no walk-in of this run: ${unshown}`);

    if (refusalRows.length) console.log(`refusals: ${(await page.locator('.portal-refusal-card').innerText()).replace(/\n/g, ' | ')}`);
    const bannerCount = await page.locator('.portal-sync-banner', { hasText: 'بانتظار الإنترنت' }).count();
    const faults = FAULT_KINDS.map((kind) => `${kind} ${proxy.faults[kind]}`).join(', ');
    const kinds = Object.entries(done).map(([kind, n]) => `${kind} ${n}`).join(', ');
    const maybes = Object.entries(maybe).map(([kind, n]) => `${kind} ${n}`).join(', ');
    console.log(
      `chaos figures: seed ${seed}; actions ${count} (${kinds}); given up (maybe): ${maybes}; faults: ${faults}; ` +
        `kills ${figures.kills}; sessions ended ${figures.sessionsEnded}, sign-ins ${figures.signIns}; offline toggles ${figures.offlineToggles}; ` +
        `reloads ${figures.reloads} (mid-replay ${figures.reloadsMidReplay}); queued walk-ins ${queued.size} (stored by the queue ${throughQueue.length}); ` +
        `refusals shown ${refusalRows.length}; lost ${lost}, duplicated ${duplicated}, out of order ${outOfOrder}; banner count ${bannerCount}; ` +
        `wall time ${Math.round((Date.now() - runStart) / 1000)} s`,
    );
    const pace = Object.entries(done).map(([kind, n]) => `${kind} ${n ? Math.round(spent[kind] / n) : 0} ms`).join(', ');
    console.log(`chaos time: mean time per action: ${pace}`);
    for (const problem of problems) console.log(`chaos problem: ${problem}`);
    assert.deepEqual({ lost, duplicated, outOfOrder, bannerCount, unshown }, { lost: 0, duplicated: 0, outOfOrder: 0, bannerCount: 0, unshown: 0 });
    assert.deepEqual(outside, [], 'requests outside the machine');
  } catch (error) {
    if (page) {
      await screenshot(page, `chaos-seed-${seed}`).catch(() => {});
      tell(`the page shows: ${(await page.locator('body').innerText().catch(() => '')).replace(/\s+/g, ' ').slice(0, 600)}`);
    }
    console.log(`chaos trail (seed ${seed}):\n${trail.join('\n')}`);
    throw error;
  } finally {
    await context?.close();
    await proxy.stop();
    await restarting.catch(() => {});
    await service.stop();
  }
}

describe('offline desk under chaos', () => {
  for (const run of RUNS) {
    test(`${run.actions} desk actions with seed ${run.seed}${run.from ? ` from action ${run.from}` : ''}: nothing lost, nothing twice, nothing out of order`, { timeout: 3 * 3_600_000 }, () => chaosRun(run));
  }
});
