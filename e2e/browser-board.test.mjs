// The appointment board in Chromium against the real service and its demo clinic: the calendar's
// days and weeks, status changes online, offline and refused, and the WhatsApp launcher in a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot } from './lib/chromium.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';
import { asDoctor, boardDesk, clinicDate, eventOf, eventually, serviceWorkspace, showDay } from './lib/board.mjs';

const suite = useServiceAndBrowser();

const tags = { confirmed: 'مؤكد', pending: 'انتظار' };
const titleOf = (a) => `${a.patientName} (${tags[a.status] ?? a.status})`;
const eventTitles = (page) => page.locator('.rbc-event .rbc-event-content').allInnerTexts();

/** Saturday to Friday around a clinic date, as YYYY-MM-DD. */
function weekAround(date) {
  const day = new Date(`${date}T12:00:00Z`);
  const back = (day.getUTCDay() + 1) % 7; // days since Saturday
  const start = new Date(day.getTime() - back * 86_400_000);
  return [start, new Date(start.getTime() + 6 * 86_400_000)].map((d) => d.toISOString().slice(0, 10));
}

async function findAppointment(check) {
  const workspace = await serviceWorkspace(suite.service.origin);
  const found = workspace.appointments.find(check);
  assert.ok(found, 'the demo data holds such an appointment');
  return found;
}

const statusOf = async (id) => (await serviceWorkspace(suite.service.origin)).appointments.find((a) => String(a.id) === String(id));

describe('the calendar', () => {
  test('the day view of today shows the demo appointments of today; the week view starts on Saturday', async () => {
    const { context, page } = await boardDesk(suite);
    const workspace = await serviceWorkspace(suite.service.origin);
    const today = clinicDate();
    const ofToday = workspace.appointments.filter((a) => a.appointmentDate === today);
    assert.equal(ofToday.length, 3);
    assert.deepEqual((await eventTitles(page)).sort(), ofToday.map(titleOf).sort());
    const metrics = await page.locator('.metrics strong').allInnerTexts();
    assert.deepEqual(metrics, [
      workspace.metrics.totalAppointments,
      workspace.metrics.todayAppointments,
      workspace.metrics.pendingAppointments,
      workspace.metrics.guestPendingAppointments,
    ].map(String));
    // Right to left: each title starts at the event's right edge, and its time follows it.
    const placement = await page.locator('.rbc-event').first().evaluate((event) => {
      const range = document.createRange();
      range.selectNodeContents(event.querySelector('.rbc-event-content'));
      const text = range.getBoundingClientRect();
      const box = event.getBoundingClientRect();
      const label = event.querySelector('.rbc-event-label').getBoundingClientRect();
      return { gapAtRight: box.right - text.right, labelWidth: label.width, labelLeftOfTitle: label.right <= text.left + 1 };
    });
    assert.ok(placement.gapAtRight < 20, `the title stands ${placement.gapAtRight} px from the event's right edge`);
    assert.ok(placement.labelWidth > 40 && placement.labelLeftOfTitle, JSON.stringify(placement));
    await screenshot(page, 'board-day-1280x800');

    await page.getByRole('button', { name: 'أسبوع' }).click();
    const headers = page.locator('.rbc-time-header-content .rbc-header');
    await eventually(() => headers.first().innerText(), (text) => text.endsWith('سبت'), 'the week view');
    assert.match(await headers.last().innerText(), /جمعة$/);
    // Right to left: Saturday stands at the right edge.
    const [first, last] = [await headers.first().boundingBox(), await headers.last().boundingBox()];
    assert.ok(first.x > last.x);
    const [from, to] = weekAround(today);
    const ofWeek = workspace.appointments.filter((a) => a.appointmentDate >= from && a.appointmentDate <= to);
    assert.deepEqual((await eventTitles(page)).sort(), ofWeek.map(titleOf).sort());
    await screenshot(page, 'board-week-1280x800');

    await page.getByRole('button', { name: 'شهر' }).click();
    await page.locator('.rbc-month-view').waitFor();
    assert.match(await page.locator('.rbc-toolbar-label').innerText(), /^\S+ \(\d\d\) \d{4}$/);
    await screenshot(page, 'board-month-1280x800');
    await context.close();
  });

  test('in a window of 800 × 600 the board stays right to left, the panel under the calendar', async () => {
    const { context, page } = await boardDesk(suite, { width: 800, height: 600 });
    const shown = page.locator('.rbc-calendar');
    const shoot = async (name) => {
      await page.locator('.board-calendar').evaluate((element) => element.scrollIntoView());
      await screenshot(page, name);
    };
    await shoot('board-day-800x600');
    await page.getByRole('button', { name: 'أسبوع' }).click();
    await shown.locator('.rbc-time-view .rbc-header').first().waitFor();
    await shoot('board-week-800x600');
    await page.getByRole('button', { name: 'شهر' }).click();
    await shown.locator('.rbc-month-view').waitFor();
    await shoot('board-month-800x600');
    await page.getByRole('button', { name: 'يوم', exact: true }).click();
    await page.locator('.rbc-event').first().click();
    const panel = page.locator('.appointment-details');
    await panel.scrollIntoViewIfNeeded();
    await screenshot(page, 'board-details-800x600');
    const [calendar, details] = [await page.locator('.board-calendar').boundingBox(), await panel.boundingBox()];
    assert.ok(details.y >= calendar.y + calendar.height);
    await context.close();
  });
});

describe('status changes', () => {
  test('confirming online: the service holds the new status and the note; the panel and the event follow', async () => {
    const target = await findAppointment((a) => a.appointmentDate > clinicDate() && a.status === 'pending');
    const { context, page } = await boardDesk(suite);
    await showDay(page, target.appointmentDate);
    await eventOf(page, target).click();
    const panel = page.locator('.appointment-details');
    await panel.getByRole('button', { name: 'تأكيد الموعد' }).click();
    const dialog = page.getByRole('dialog', { name: 'تأكيد الموعد' });
    assert.equal(await dialog.locator('p').innerText(), `المريض: ${target.patientName}. اكتب ملاحظة واضحة تظهر في سجل الموعد وتساعد المريض أو الفريق.`);
    await dialog.locator('textarea').fill('تم الاتصال بالمريض وتأكيد الحضور');
    await screenshot(page, 'board-status-dialog-1280x800');
    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await dialog.waitFor({ state: 'detached' });
    await eventually(() => statusOf(target.id), (a) => a.status === 'confirmed', 'the confirmed status');
    assert.equal((await statusOf(target.id)).statusNote, 'تم الاتصال بالمريض وتأكيد الحضور');
    await eventOf(page, target).filter({ hasText: '(مؤكد)' }).waitFor();
    assert.equal(await panel.getByRole('button', { name: 'تأكيد الموعد' }).count(), 0);
    await screenshot(page, 'board-details-1280x800');
    await context.close();
  });

  test('confirming offline: queued with the waiting pill and the banner, sent when the network returns', async () => {
    const target = await findAppointment((a) => a.appointmentDate > clinicDate() && a.status === 'pending');
    const { context, page } = await boardDesk(suite);
    await showDay(page, target.appointmentDate);
    await context.setOffline(true);
    await eventOf(page, target).click();
    await page.locator('.appointment-details').getByRole('button', { name: 'تأكيد الموعد' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await dialog.waitFor({ state: 'detached' });
    const panel = page.locator('.appointment-details');
    await panel.getByText('بانتظار المزامنة').waitFor();
    await page.getByText('تم حفظ تحديث الموعد بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.').waitFor();
    assert.equal(await page.locator('.portal-sync-banner strong').innerText(), '1 تغييرات محفوظة بانتظار الإنترنت');
    await eventOf(page, target).filter({ hasText: '(مؤكد)' }).waitFor();
    assert.equal((await statusOf(target.id)).status, 'pending');
    await screenshot(page, 'board-offline-1280x800');

    await context.setOffline(false);
    await eventually(() => statusOf(target.id), (a) => a.status === 'confirmed', 'the replayed status');
    assert.equal((await statusOf(target.id)).statusNote, 'تحديث من بوابة العمل');
    await panel.getByText('بانتظار المزامنة').waitFor({ state: 'detached' });
    await page.locator('.portal-sync-banner', { hasText: 'تغييرات محفوظة' }).waitFor({ state: 'detached' });
    await eventOf(page, target).filter({ hasText: '(مؤكد)' }).waitFor();
    await context.close();
  });

  test('a refusal (409) leaves the dialog open with the Arabic sentence, and nothing is queued', async () => {
    // A cancelled booking whose slot has been given to a walk-in cannot be confirmed again.
    const target = await findAppointment((a) => a.appointmentDate > clinicDate() && a.status === 'pending' && a.appointmentTime === '10:30');
    const origin = suite.service.origin;
    assert.equal((await asDoctor(origin, 'PATCH', `/api/appointments/${target.id}/status`, { status: 'cancelled', statusNote: 'اعتذر' })).status, 200);
    const walkIn = await asDoctor(origin, 'POST', '/api/appointments/walk-in', {
      patientName: 'زائر الموعد المحجوز',
      patientPhone: '0933999001',
      clinicId: target.clinicId,
      appointmentDate: target.appointmentDate,
      appointmentTime: target.appointmentTime,
    });
    assert.equal(walkIn.status, 201);

    const { context, page } = await boardDesk(suite);
    await showDay(page, target.appointmentDate);
    await eventOf(page, { ...target, patientName: target.patientName }).filter({ hasText: '(cancelled)' }).click();
    await page.locator('.appointment-details').getByRole('button', { name: 'تأكيد الموعد' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.locator('textarea').fill('محاولة إعادة الحجز');
    await dialog.getByRole('button', { name: 'حفظ التحديث' }).click();
    await page.locator('.Toastify__toast--error', { hasText: 'هذا الوقت محجوز مسبقاً. اختر وقتاً آخر.' }).waitFor();
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await dialog.locator('textarea').inputValue(), 'محاولة إعادة الحجز');
    assert.equal(await page.locator('.portal-sync-banner').count(), 0);
    assert.equal((await statusOf(target.id)).status, 'cancelled');
    await dialog.getByRole('button', { name: 'إلغاء' }).click();
    await dialog.waitFor({ state: 'detached' });
    await context.close();
  });
});

describe('the patient chat', () => {
  test('"محادثة المريض" opens the chats page on that patient’s chat; a guest booking shows the note instead', async () => {
    const today = clinicDate();
    const patient = await findAppointment((a) => a.appointmentDate === today && a.patientUid);
    const guest = await findAppointment((a) => a.appointmentDate === today && !a.patientUid);
    const { context, page } = await boardDesk(suite);
    const panel = page.locator('.appointment-details');

    await eventOf(page, guest).click();
    await panel.getByText('محادثة المريض غير مدعومة لحجوزات الزوار').waitFor();
    assert.equal(await panel.getByRole('button', { name: 'محادثة المريض' }).count(), 0);

    await eventOf(page, patient).click();
    await panel.getByRole('button', { name: 'محادثة المريض' }).click();
    const title = page.locator('.chat-thread-header h3');
    await title.filter({ hasText: patient.patientName }).waitFor();
    assert.equal(await title.innerText(), patient.patientName);
    await page.locator('.chat-list-row.is-active', { hasText: patient.patientName }).waitFor();
    // The chats page takes the patient from the address and then leaves the address clean.
    await page.waitForURL((url) => url.hash === '#/dashboard/chats');
    await context.close();
  });
});

describe('WhatsApp in a browser', () => {
  test('the application link at once; the web link 1.8 s later with the fallback toast; busy for 3 s', async () => {
    const target = await findAppointment((a) => a.appointmentDate === clinicDate() && a.status === 'confirmed');
    const { context, page } = await boardDesk(suite);
    const navigations = [];
    const cdp = await context.newCDPSession(page);
    await cdp.send('Page.enable');
    cdp.on('Page.frameRequestedNavigation', (event) => navigations.push({ url: event.url, at: Date.now() }));
    const webRequests = [];
    context.on('request', (request) => {
      if (request.url().startsWith('https://wa.me/')) webRequests.push({ url: request.url(), at: Date.now() });
    });

    await eventOf(page, target).click();
    const button = page.locator('.appointment-details .whatsapp-button');
    assert.equal(await button.innerText(), 'التواصل عبر واتساب');
    await button.click();
    await page.locator('.Toastify__toast', { hasText: 'جاري فتح واتساب...' }).waitFor();
    assert.equal(await button.isDisabled(), true);
    assert.equal(await button.getAttribute('aria-busy'), 'true');
    await page.locator('.Toastify__toast', { hasText: 'إذا تأخر فتح واتساب، افتحه يدوياً أو استخدم واتساب ويب.' }).waitFor();

    const number = `963${target.patientPhone.replace(/\D/g, '').slice(1)}`;
    const app = navigations.find((n) => n.url.startsWith('whatsapp:'));
    assert.equal(app?.url, `whatsapp://send?phone=${number}`);
    await eventually(() => webRequests.length, (n) => n > 0, 'the web window');
    assert.equal(webRequests[0].url, `https://wa.me/${number}`);
    const waited = webRequests[0].at - app.at;
    assert.ok(waited >= 1_700 && waited < 4_000, `the web page opened after ${waited} ms`);
    assert.equal(await page.locator('.Toastify__toast--error').count(), 0);
    await eventually(() => button.isDisabled(), (disabled) => !disabled, 'the end of the busy state');
    await context.close();
  });
});
