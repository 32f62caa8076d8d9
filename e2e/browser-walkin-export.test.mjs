// Walk-in booking and the appointment export in Chromium against the real service: online, offline,
// with the answer of the first attempt lost, into a taken slot; and the spreadsheet read back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { screenshot } from './lib/chromium.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';
import { boardDesk, clinicDate, eventOf, eventually, serviceWorkspace, showDay } from './lib/board.mjs';

const suite = useServiceAndBrowser();

const withRequest = async (clientRequestId) =>
  (await serviceWorkspace(suite.service.origin)).appointments.filter((a) => a.clientRequestId === clientRequestId);

const queuedWalkIns = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1') || '[]').filter((e) => e.type === 'staff.appointment.walkIn'));

async function openWalkIn(page) {
  await page.getByRole('button', { name: 'إضافة حجز زائر' }).click();
  const dialog = page.getByRole('dialog', { name: 'إضافة حجز زائر' });
  await dialog.waitFor();
  return dialog;
}

async function fillWalkIn(dialog, visitor) {
  await dialog.getByLabel('اسم الزائر').fill(visitor.patientName);
  await dialog.getByLabel('رقم الهاتف (مطلوب)').fill(visitor.patientPhone);
  await dialog.getByLabel('التاريخ').fill(visitor.appointmentDate);
  await dialog.getByLabel('الوقت').fill(visitor.appointmentTime);
  if (visitor.patientNotes) await dialog.getByLabel('ملاحظات الزائر').fill(visitor.patientNotes);
}

/** Books a visitor through the form, expecting it to close, and gives the Outbox's walk-ins. */
async function bookThroughForm(page, visitor) {
  const dialog = await openWalkIn(page);
  await fillWalkIn(dialog, visitor);
  await dialog.getByRole('button', { name: 'إضافة موعد' }).click();
  await dialog.waitFor({ state: 'detached' });
  return queuedWalkIns(page);
}

/** Counts, in the page, the most events ever shown at once for a patient name. */
async function watchEventCount(page, name) {
  await page.evaluate((watched) => {
    const count = () => [...document.querySelectorAll('.rbc-event-content')].filter((e) => e.textContent.includes(watched)).length;
    window.__mostShown = count();
    new MutationObserver(() => (window.__mostShown = Math.max(window.__mostShown, count()))).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  }, name);
  return () => page.evaluate(() => window.__mostShown);
}

const infoToast = 'تم حفظ حجز الزائر بدون إنترنت. سيظهر في التقويم وسيتم إرساله تلقائياً عند عودة الاتصال.';

describe('walk-in booking', () => {
  test('a walk-in booked online appears in the calendar, confirmed', async () => {
    const { context, page } = await boardDesk(suite);
    const dialog = await openWalkIn(page);
    const visitor = { patientName: 'زائر الحجز المباشر', patientPhone: '0944555001', appointmentDate: clinicDate(), appointmentTime: '20:00' };
    await fillWalkIn(dialog, visitor);
    // The portal's editor dialogs style the same form classes differently; the board's keep theirs.
    const layout = await dialog.evaluate((panel) => {
      const label = getComputedStyle(panel.querySelector('.dialog-form label'));
      const actions = getComputedStyle(panel.querySelector('.dialog-actions'));
      return { weight: label.fontWeight, labelGap: label.rowGap, buttonsGap: actions.columnGap, rule: actions.borderTopStyle };
    });
    assert.deepEqual(layout, { weight: '600', labelGap: '8px', buttonsGap: '16px', rule: 'none' });
    await screenshot(page, 'walkin-form-1280x800');
    await dialog.getByRole('button', { name: 'إضافة موعد' }).click();
    await dialog.waitFor({ state: 'detached' });
    await eventOf(page, visitor).filter({ hasText: '(مؤكد)' }).waitFor();
    const stored = (await serviceWorkspace(suite.service.origin)).appointments.filter((a) => a.patientName === visitor.patientName);
    assert.equal(stored.length, 1);
    assert.match(stored[0].clientRequestId, /^portal-walkin-\d+-[0-9a-z]{1,8}$/);
    assert.equal(await page.locator('.Toastify__toast').count(), 0);
    await context.close();
  });

  test("a returning visitor's phone typed two characters at a time: one request per pause, and the chosen visit fills the form", async () => {
    const { context, page } = await boardDesk(suite);
    const queries = [];
    page.on('request', (request) => {
      if (request.url().includes('/api/portal/patient-suggestions')) queries.push(new URL(request.url()).searchParams.get('query'));
    });
    const dialog = await openWalkIn(page);
    const phone = dialog.getByLabel('رقم الهاتف (مطلوب)');
    const typed = [];
    for (const pair of ['09', '33', '20', '00', '02']) {
      typed.push((typed.at(-1) ?? '') + pair);
      const asked = page.waitForRequest((request) =>
        request.url().includes('/api/portal/patient-suggestions') && new URL(request.url()).searchParams.get('query') === typed.at(-1));
      await phone.pressSequentially(pair, { delay: 30 });
      await asked;
    }
    assert.deepEqual(queries, typed);
    const suggestion = dialog.locator('.walkin-suggestion', { hasText: 'هبة منصور' });
    await suggestion.first().waitFor();
    await screenshot(page, 'walkin-suggestions-1280x800');
    await dialog.getByLabel('ملاحظات الزائر').fill('مراجعة بعد أسبوع');
    await suggestion.first().click();
    assert.equal(await dialog.getByLabel('اسم الزائر').inputValue(), 'هبة منصور');
    assert.equal(await dialog.getByLabel('العمر').inputValue(), '30');
    assert.equal(await dialog.getByLabel('الجنس').inputValue(), 'female');
    assert.equal(await dialog.getByLabel('ملاحظات الزائر').inputValue(), 'مراجعة بعد أسبوع');
    await dialog.getByText('تم تعبئة بيانات الزائر من آخر زيارة.').waitFor();
    await dialog.getByRole('button', { name: 'إلغاء' }).click();
    await context.close();
  });

  test('offline: queued with both pills, then replaced by the service\'s booking with the same request id, never shown twice', async () => {
    const { context, page } = await boardDesk(suite);
    await context.setOffline(true);
    const visitor = { patientName: 'زائر بلا إنترنت', patientPhone: '0944555002', appointmentDate: clinicDate(), appointmentTime: '21:00' };
    const [queued] = await bookThroughForm(page, visitor);
    await page.getByText(infoToast).waitFor();
    assert.equal(await page.locator('.portal-sync-banner strong').innerText(), '1 تغييرات محفوظة بانتظار الإنترنت');
    await eventOf(page, visitor).filter({ hasText: '(مؤكد)' }).click();
    const panel = page.locator('.appointment-details');
    await panel.locator('.status-pill', { hasText: 'زائر' }).waitFor();
    await panel.locator('.status-pill', { hasText: 'بانتظار المزامنة' }).waitFor();
    await screenshot(page, 'walkin-offline-1280x800');

    const mostShown = await watchEventCount(page, visitor.patientName);
    await context.setOffline(false);
    await eventually(() => withRequest(queued.clientRequestId), (list) => list.length === 1, 'the replayed booking');
    await panel.locator('.status-pill', { hasText: 'بانتظار المزامنة' }).waitFor({ state: 'detached' });
    await eventually(() => queuedWalkIns(page), (list) => list.length === 0, 'the empty Outbox');
    // With the Outbox empty nothing lays a queued booking over the board any more: the reloaded
    // Workspace shows the service's booking, and the watcher has seen every count on the way.
    await eventually(() => eventOf(page, visitor).count(), (count) => count === 1, "the service's booking");
    assert.equal(await mostShown(), 1);
    assert.equal((await withRequest(queued.clientRequestId)).length, 1);
    await context.close();
  });

  test('the answer of the first attempt lost: queued with the same request id, and the service holds one booking', async () => {
    const { context, page } = await boardDesk(suite);
    const sentIds = [];
    await page.route('**/api/appointments/walk-in', async (route) => {
      sentIds.push(JSON.parse(route.request().postData()).clientRequestId);
      await route.fetch(); // the service stores the booking...
      await route.abort('connectionreset'); // ...and the page never hears of it
    });
    const visitor = { patientName: 'زائر الجواب الضائع', patientPhone: '0944555003', appointmentDate: clinicDate(), appointmentTime: '21:30' };
    const [queued] = await bookThroughForm(page, visitor);
    await page.getByText(infoToast).waitFor();
    // Queued while online, the booking is replayed at once, and that attempt may be cut the same
    // way: every attempt carries the one request id.
    assert.deepEqual([...new Set(sentIds)], [queued.clientRequestId]);
    assert.equal((await withRequest(queued.clientRequestId)).length, 1, 'the first attempt reached the service');
    await page.unroute('**/api/appointments/walk-in');

    // A change of page replays the queue; the service answers the known request id without a second booking.
    const mostShown = await watchEventCount(page, visitor.patientName);
    await page.locator('.sidebar-nav-item', { hasText: 'نظرة عامة' }).click();
    await page.locator('.sidebar-nav-item', { hasText: 'المواعيد' }).click();
    await page.locator('.rbc-calendar').waitFor();
    await eventually(() => queuedWalkIns(page), (list) => list.length === 0, 'the replay');
    await eventOf(page, visitor).waitFor();
    assert.equal(await eventOf(page, visitor).count(), 1);
    assert.ok((await mostShown()) <= 1);
    const stored = await withRequest(queued.clientRequestId);
    assert.equal(stored.length, 1);
    assert.equal(stored[0].patientName, visitor.patientName);
    await context.close();
  });

  test('a taken slot: the Arabic sentence, and the form keeps its values', async () => {
    const workspace = await serviceWorkspace(suite.service.origin);
    const taken = workspace.appointments.find((a) => a.appointmentDate > clinicDate() && a.status === 'confirmed');
    const { context, page } = await boardDesk(suite);
    const dialog = await openWalkIn(page);
    const visitor = { patientName: 'زائر في وقت محجوز', patientPhone: '0944555004', appointmentDate: taken.appointmentDate, appointmentTime: taken.appointmentTime };
    await fillWalkIn(dialog, visitor);
    await dialog.getByRole('button', { name: 'إضافة موعد' }).click();
    await page.locator('.Toastify__toast--error', { hasText: 'هذا الوقت محجوز مسبقاً. اختر وقتاً آخر.' }).waitFor();
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await dialog.getByLabel('اسم الزائر').inputValue(), visitor.patientName);
    assert.equal(await dialog.getByLabel('الوقت').inputValue(), visitor.appointmentTime);
    assert.equal(await dialog.getByRole('button', { name: 'إضافة موعد' }).isEnabled(), true);
    await context.close();
  });

  test('a walk-in booked offline and cancelled from the board before the network returns: one booking, cancelled, with the note', async () => {
    const { context, page } = await boardDesk(suite);
    const visitor = { patientName: 'زائر ألغى قبل المزامنة', patientPhone: '0944555005', appointmentDate: clinicDate(2), appointmentTime: '20:30' };
    await showDay(page, visitor.appointmentDate);
    await context.setOffline(true);
    const [queued] = await bookThroughForm(page, visitor);

    await eventOf(page, visitor).click();
    await page.locator('.appointment-details').getByRole('button', { name: 'إلغاء الموعد' }).click();
    const status = page.getByRole('dialog', { name: 'إلغاء الموعد' });
    await status.locator('textarea').fill('اعتذر الزائر');
    await status.getByRole('button', { name: 'حفظ التحديث' }).click();
    await status.waitFor({ state: 'detached' });
    await eventOf(page, visitor).filter({ hasText: '(cancelled)' }).waitFor();
    assert.equal(await page.locator('.portal-sync-banner strong').innerText(), '2 تغييرات محفوظة بانتظار الإنترنت');

    await context.setOffline(false);
    const [stored] = await eventually(
      () => withRequest(queued.clientRequestId),
      (list) => list.length === 1 && list[0].status === 'cancelled',
      'the booking, cancelled',
    );
    assert.equal(stored.statusNote, 'اعتذر الزائر');
    assert.equal((await withRequest(queued.clientRequestId)).length, 1);
    await page.locator('.portal-sync-banner', { hasText: 'تغييرات محفوظة' }).waitFor({ state: 'detached' });
    await context.close();
  });
});

/** What the workbook holds: the sheet's direction, its header row and its data rows. */
function readWorkbook(file) {
  const script = `
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = [[cell for cell in row] for row in sheet.iter_rows(values_only=True)]
print(json.dumps({"rightToLeft": bool(sheet.sheet_view.rightToLeft), "title": sheet.title, "header": rows[0], "rows": rows[1:]}, ensure_ascii=False, default=str))
`;
  // Debian's Python, with Debian's openpyxl.
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
}

describe('export', () => {
  test('the export downloads appointments-….xlsx: a right-to-left sheet, Arabic headers, one row per appointment of the range', async () => {
    const { context, page } = await boardDesk(suite);
    await page.getByRole('button', { name: 'تصدير Excel' }).click();
    const dialog = page.getByRole('dialog', { name: 'تصدير المواعيد' });
    const today = clinicDate();
    assert.equal(await dialog.getByLabel('من تاريخ').inputValue(), `${today.slice(0, 8)}01`);
    assert.equal(await dialog.getByLabel('إلى تاريخ').inputValue(), today);
    await screenshot(page, 'export-dialog-1280x800');

    const [from, to] = [clinicDate(-3), clinicDate(4)];
    await dialog.getByLabel('من تاريخ').fill(from);
    await dialog.getByLabel('إلى تاريخ').fill(to);
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'تحميل Excel' }).click()]);
    assert.equal(download.suggestedFilename(), `appointments-${from}-to-${to}.xlsx`);
    await dialog.waitFor({ state: 'detached' });

    const folder = mkdtempSync(path.join(tmpdir(), 'kelvora-export-'));
    try {
      const file = path.join(folder, download.suggestedFilename());
      await download.saveAs(file);
      const book = readWorkbook(file);
      assert.equal(book.rightToLeft, true);
      assert.equal(book.title, 'المواعيد');
      assert.deepEqual(book.header.slice(0, 4), ['رقم الموعد', 'التاريخ', 'الوقت', 'اسم المريض']);
      const expected = (await serviceWorkspace(suite.service.origin)).appointments.filter(
        (a) => a.appointmentDate >= from && a.appointmentDate <= to,
      );
      assert.ok(expected.length >= 20);
      const shown = book.rows.map(([id, date, time, name]) => `${id}|${date}|${time}|${name}`).sort();
      assert.deepEqual(shown, expected.map((a) => `${a.id}|${a.appointmentDate}|${a.appointmentTime}|${a.patientName}`).sort());
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    await context.close();
  });
});
