// The desk under network storms, in Chromium against the real service: answers held while the desk
// goes on working, answers lost after the service stored the request, and the end of the session
// met by two requests at once. Playwright's routes stand between the page and the service; what the
// desk did is checked on the service.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo } from './lib/service.mjs';
import { signedInDesk } from './lib/chromium.mjs';
import { deskAt, workspaceOf } from './lib/desk.mjs';
import { boardDesk, clinicDate, eventOf, eventually, serviceWorkspace, showDay } from './lib/board.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();
const OUTBOX = 'KELVORA_PORTAL_OUTBOX_V1';

/**
 * Holds every request to `url` (of `method`, when given) until the test lets it go: `arrived(n)`
 * waits until n requests are held; `release()` sends every held one on to the service and stops
 * holding. A request the page gave up meanwhile is passed over.
 */
async function holdRequests(context, url, method) {
  const held = [];
  let holding = true;
  const waiters = [];
  await context.route(url, async (route) => {
    if (!holding || (method && route.request().method() !== method)) return route.continue();
    held.push(route);
    for (const waiter of waiters.splice(0)) waiter();
  });
  return {
    held,
    async arrived(count = 1) {
      while (held.length < count) await new Promise((resolve) => waiters.push(resolve));
    },
    async release() {
      holding = false;
      for (const route of held.splice(0)) await route.continue().catch(() => {});
    },
    /** Answers every held request with `status` in place of the service, and stops holding. */
    async answer(status) {
      holding = false;
      for (const route of held.splice(0)) {
        await route.fulfill({ status, contentType: 'application/json', body: '{"error":"Unauthorized"}' }).catch(() => {});
      }
    },
  };
}

const outboxOf = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]'), OUTBOX);

/** Opens the details of a future appointment of the given status on the board. */
async function showFutureAppointment(page, status) {
  const target = (await serviceWorkspace(suite.service.origin)).appointments.find(
    (a) => a.appointmentDate > clinicDate() && a.status === status,
  );
  assert.ok(target, `the demo data holds a future ${status} appointment`);
  await showDay(page, target.appointmentDate);
  await eventOf(page, target).click();
  return target;
}

const statusOf = async (id) =>
  (await serviceWorkspace(suite.service.origin)).appointments.find((a) => String(a.id) === String(id));

describe('template lists', () => {
  test('an edit replayed while the Workspace reload hangs stays on screen, and the next edit builds on it', async () => {
    const { context, page } = await deskAt(suite, '/dashboard/shifts');
    const cards = page.locator('.entity-card');
    await cards.nth(2).waitFor();
    const editor = page.getByRole('dialog');
    const editTimes = async (card, start, end) => {
      await cards.nth(card).getByRole('button', { name: 'تعديل' }).click();
      await editor.getByLabel('وقت البدء').fill(start);
      await editor.getByLabel('وقت الانتهاء').fill(end);
      await editor.getByRole('button', { name: 'حفظ التعديل' }).click();
      await editor.waitFor({ state: 'detached' });
    };

    await context.setOffline(true);
    await editTimes(0, '08:00', '12:00');
    assert.equal((await outboxOf(page)).length, 1);
    // Back online, every Workspace reload hangs; the replay itself reaches the service.
    const reloads = await holdRequests(context, '**/api/portal/workspace');
    await context.setOffline(false);
    await eventually(() => workspaceOf(suite.service.origin, demo.doctor), (w) => w.doctor.shifts[0].startTime === '08:00', 'the replayed list');
    await page.waitForFunction((key) => localStorage.getItem(key) === '[]', OUTBOX);
    await cards.nth(0).locator('.template-time-box', { hasText: '08:00' }).waitFor();
    assert.ok(reloads.held.length > 0, 'the reload after the replay is still held');

    await editTimes(1, '16:00', '21:00');
    const times = await eventually(
      async () => (await workspaceOf(suite.service.origin, demo.doctor)).doctor.shifts.map((s) => `${s.startTime}-${s.endTime}`),
      (list) => list[1] === '16:00-21:00',
      'the second edit',
    );
    assert.deepEqual(times, ['08:00-12:00', '16:00-21:00', '10:00-14:00']);
    await reloads.release();
    await context.close();
  });
});

describe('status changes', () => {
  test('a change whose answer is lost after the service stored it is sent again on its own, under the same change id', async () => {
    const { context, page } = await boardDesk(suite);
    const target = await showFutureAppointment(page, 'pending');
    const bodies = [];
    await context.route('**/api/appointments/*/status', async (route) => {
      bodies.push(route.request().postDataJSON());
      if (bodies.length > 1) return route.continue();
      // The service stores the change; the gateway in front of it answers 504.
      await route.fetch();
      return route.fulfill({ status: 504, contentType: 'text/plain', body: 'Gateway Timeout' });
    });
    await page.locator('.appointment-details').getByRole('button', { name: 'تأكيد الموعد' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.locator('textarea').fill('تأكيد بعد انقطاع');
    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await page.getByText('تم حفظ تحديث الموعد بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.').waitFor();

    // Nobody moves: the queue is sent again by itself while the network is there.
    await page.waitForFunction((key) => localStorage.getItem(key) === '[]', OUTBOX, { timeout: 15_000 });
    await page.locator('.portal-sync-banner', { hasText: 'بانتظار الإنترنت' }).waitFor({ state: 'detached' });
    assert.equal(bodies.length, 2);
    assert.match(bodies[0].clientChangeId, new RegExp(`^status-${target.id}-\\d+-[0-9a-z]+$`));
    assert.equal(bodies[1].clientChangeId, bodies[0].clientChangeId);
    assert.deepEqual([(await statusOf(target.id)).status, (await statusOf(target.id)).statusNote], ['confirmed', 'تأكيد بعد انقطاع']);
    await context.close();
  });

  test('a slow save whose dialog was cancelled neither locks nor closes the next dialog', async () => {
    const { context, page } = await boardDesk(suite);
    const target = await showFutureAppointment(page, 'pending');
    const saves = await holdRequests(context, '**/api/appointments/*/status', 'PATCH');
    const panel = page.locator('.appointment-details');
    const dialog = page.getByRole('dialog');

    await panel.getByRole('button', { name: 'إنجاز الموعد' }).click();
    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await saves.arrived(1);
    await dialog.getByRole('button', { name: 'إلغاء' }).click();
    await dialog.waitFor({ state: 'detached' });

    await panel.getByRole('button', { name: 'إلغاء الموعد' }).click();
    await dialog.getByRole('heading', { name: 'إلغاء الموعد' }).waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'حفظ التحديث' }).isEnabled(), true);
    await dialog.locator('textarea').fill('اعتذر المريض');

    // The first save's answer arrives while the second dialog is open: it stays open, as typed.
    await saves.release();
    await eventually(() => statusOf(target.id), (a) => a.status === 'completed', 'the first change');
    // The page has its answer once the panel shows the change (it then offers no "إنجاز الموعد").
    await panel.getByRole('button', { name: 'إنجاز الموعد' }).waitFor({ state: 'detached' });
    assert.equal(await dialog.getByRole('heading').innerText(), 'إلغاء الموعد');
    assert.equal(await dialog.locator('textarea').inputValue(), 'اعتذر المريض');

    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await dialog.waitFor({ state: 'detached' });
    const after = await eventually(() => statusOf(target.id), (a) => a.status === 'cancelled', 'the second change');
    assert.equal(after.statusNote, 'اعتذر المريض');
    await context.close();
  });
});

describe('walk-in bookings', () => {
  test('a booking on its way says closing does not cancel it; its answer leaves the next form alone', async () => {
    const { context, page } = await boardDesk(suite);
    const bookings = await holdRequests(context, '**/api/appointments/walk-in', 'POST');
    const form = page.getByRole('dialog');
    const name = `زائر العاصفة ${Date.now()}`;
    await page.getByRole('button', { name: 'إضافة حجز زائر' }).click();
    await form.getByLabel('اسم الزائر').fill(name);
    await form.getByLabel('رقم الهاتف (مطلوب)').fill('0933777001');
    await form.getByLabel('التاريخ').fill(clinicDate(9));
    await form.getByLabel('الوقت').fill('11:15');
    await form.getByRole('button', { name: 'إضافة موعد' }).click();
    await bookings.arrived(1);
    await form.getByText('الحجز في طريقه إلى الخادم، والإغلاق لا يلغيه', { exact: false }).waitFor();
    assert.equal(await form.getByRole('button', { name: 'إلغاء' }).count(), 0);
    await form.getByRole('button', { name: 'إغلاق' }).click();
    await form.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'إضافة حجز زائر' }).click();
    await form.getByLabel('اسم الزائر').fill('الزائر التالي');
    await bookings.release();
    await eventually(
      async () => (await serviceWorkspace(suite.service.origin)).appointments.filter((a) => a.patientName === name).length,
      (count) => count === 1,
      'the booking stored once',
    );
    assert.equal(await form.getByLabel('اسم الزائر').inputValue(), 'الزائر التالي');
    assert.equal(await form.getByRole('button', { name: 'إلغاء' }).count(), 1);
    await context.close();
  });
});

describe('chat', () => {
  test('a message written while the previous one is still sending is sent after it, never dropped', async () => {
    const { context, page } = await signedInDesk(suite.browser, suite.service.origin, demo.doctor);
    const query = new URLSearchParams({ peerUid: 'demo-patient-2', peerName: 'عمر الشامي' });
    await page.goto(`${suite.service.origin}/#/dashboard/chats?${query}`);
    await page.locator('.chat-thread-header h3', { hasText: 'عمر الشامي' }).waitFor();
    const sends = await holdRequests(context, '**/api/chats/*/messages', 'POST');
    const box = page.getByPlaceholder('اكتب رسالة...');
    const first = `الأولى ${Date.now()}`;
    const second = `الثانية ${Date.now()}`;

    await box.fill(first);
    await box.press('Enter');
    await sends.arrived(1);
    assert.equal(await box.inputValue(), '');
    await box.fill(second);
    await box.press('Enter');
    await page.locator('.chat-messages .message-row', { hasText: second }).locator('.message-pending').waitFor();
    await box.fill('مسودة لم تُرسل');
    await sends.release();

    const token = await apiSignIn(suite.service.origin, demo.doctor);
    const chats = await (await fetch(`${suite.service.origin}/api/chats`, { headers: { Authorization: `Bearer ${token}` } })).json();
    const chat = chats.data.find((c) => c.type !== 'support' && c.participantIds.includes('demo-patient-2'));
    const texts = await eventually(
      async () => {
        const answer = await fetch(`${suite.service.origin}/api/chats/${chat.id}/messages?limit=200`, { headers: { Authorization: `Bearer ${token}` } });
        return (await answer.json()).data.map((m) => m.text).filter((t) => t === first || t === second);
      },
      (list) => list.length === 2,
      'both messages',
    );
    assert.deepEqual(texts, [first, second]);
    await page.locator('.chat-messages .message-pending').waitFor({ state: 'detached' });
    assert.equal(await box.inputValue(), 'مسودة لم تُرسل');
    await context.close();
  });
});

describe('the end of the session', () => {
  test('a change queued offline is kept for its account when the reload and its replay are both refused at once', async () => {
    const { context, page } = await boardDesk(suite);
    const target = await showFutureAppointment(page, 'pending');
    // The stored copy of the Workspace (written within a second of its load) names the account.
    await page.waitForFunction((key) => localStorage.getItem(key) !== null, 'KELVORA_PORTAL_OFFLINE_CACHE');
    await context.setOffline(true);
    await page.locator('.appointment-details').getByRole('button', { name: 'تأكيد الموعد' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.locator('textarea').fill('بعد تسجيل الدخول من جديد');
    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await dialog.waitFor({ state: 'detached' });

    suite.service.admin('end-sessions', '--identifier', demo.doctor);
    // The Workspace reload and the replayed change leave together and are answered 401 together.
    const reload = await holdRequests(context, '**/api/portal/workspace');
    const replay = await holdRequests(context, '**/api/appointments/*/status', 'PATCH');
    await context.setOffline(false);
    await reload.arrived(1);
    await replay.arrived(1);
    // A desk busy when both answers come handles them back to back, before it draws again: the page's
    // script is paused while both are answered 401, as the service answers a session it has ended.
    const debuggerSession = await context.newCDPSession(page);
    await debuggerSession.send('Debugger.enable');
    // The pause takes hold at the page's next script, at the latest when it handles the first answer.
    const paused = new Promise((resolve) => debuggerSession.once('Debugger.paused', resolve));
    await debuggerSession.send('Debugger.pause');
    await Promise.all([reload.answer(401), replay.answer(401)]);
    await paused;
    await debuggerSession.send('Debugger.resume');

    await page.waitForURL(/#\/login$/);
    const line = page.locator('.portal-set-aside-line');
    assert.match(await line.innerText(), /^1 تغييرات محفوظة بانتظار حساب .+: تُرسل عند تسجيل الدخول به/);
    await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(demo.doctor);
    await page.getByLabel('كلمة المرور', { exact: true }).fill(demo.password);
    await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
    await page.locator('aside.sidebar .sidebar-identity h2').waitFor();
    const after = await eventually(() => statusOf(target.id), (a) => a.status === 'confirmed', 'the change kept aside');
    assert.equal(after.statusNote, 'بعد تسجيل الدخول من جديد');
    await context.close();
  });
});
