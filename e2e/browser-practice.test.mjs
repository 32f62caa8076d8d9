// The read-only practice pages in Chromium against the real service and its demo data: the
// overview, the readiness checklist and the patient history, at the wide and the narrow layout.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo } from './lib/service.mjs';
import { screenshot } from './lib/chromium.mjs';
import { deskAt as openDesk, workspaceOf as workspaceOfService } from './lib/desk.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();
const narrow = { width: 860, height: 700 };

const workspaceOf = (identifier) => workspaceOfService(suite.service.origin, identifier);
const deskAt = (route, identifier, viewport) => openDesk(suite, route, identifier, viewport);

/** The overview's own rule, computed here from the service's answer. */
function upcomingOf(appointments) {
  const key = (a) => `${a.appointmentDate.slice(0, 10)} ${a.appointmentTime}`;
  return appointments
    .filter((a) => a.status !== 'cancelled' && a.status !== 'completed')
    .sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0))
    .slice(0, 5);
}

describe('overview', () => {
  test("the demo doctor's overview shows the service's counters, readiness and earliest open appointments", async () => {
    const workspace = await workspaceOf(demo.doctor);
    const { context, page } = await deskAt('/dashboard');
    await page.locator('.metric-card').first().waitFor();
    assert.equal(await page.locator('.portal-hero-panel h1').innerText(), `مرحباً ${workspace.staff.name}`);
    const numbers = await page.locator('.metric-card strong').allInnerTexts();
    const m = workspace.metrics;
    assert.deepEqual(numbers, [m.totalAppointments, m.todayAppointments, m.pendingAppointments, m.guestPendingAppointments].map(String));

    const ok = await page.locator('.readiness-list .readiness-item').evaluateAll((items) => items.map((i) => i.classList.contains('is-ok')));
    assert.deepEqual(ok, [true, true, true, true]);
    assert.equal(
      await page.locator('.readiness-item', { hasText: 'العيادات' }).locator('p').innerText(),
      `${workspace.doctor.clinics.length} عيادة مضافة.`,
    );

    const expected = upcomingOf(workspace.appointments);
    const rows = page.locator('.appointment-row');
    assert.equal(await rows.count(), expected.length);
    const shownNames = await rows.locator('strong').allInnerTexts();
    assert.deepEqual(
      shownNames.map((text) => text.replace(/\s*زائر$/, '')),
      expected.map((a) => a.patientName),
    );
    const guestPills = await rows.evaluateAll((list) => list.map((row) => row.querySelector('strong .status-pill') !== null));
    assert.deepEqual(guestPills, expected.map((a) => a.isGuest));

    await rows.first().click();
    await rows.first().locator('.appointment-row-details').getByText(/^تاريخ الحجز:/).waitFor();
    await screenshot(page, 'practice-overview-1280x800');
    await page.setViewportSize(narrow);
    await screenshot(page, 'practice-overview-860x700');
    await page.getByRole('link', { name: 'عرض الكل' }).click();
    await page.waitForURL(/#\/dashboard\/appointments$/);
    await context.close();
  });
});

describe('readiness', () => {
  test('the demo doctor is ready on every step; with the map location gone the clinic step links to the clinics', async () => {
    const { context, page } = await deskAt('/dashboard/onboarding');
    const steps = page.locator('.readiness-steps > .readiness-item');
    await steps.first().waitFor();
    assert.deepEqual(await steps.evaluateAll((list) => list.map((s) => s.classList.contains('is-ok'))), [true, true, true, true]);
    assert.equal(await page.locator('.readiness-steps a').count(), 0);
    assert.equal(await page.getByText('ملاحظة للسكرتيرة').count(), 0);
    await screenshot(page, 'practice-readiness-1280x800');

    // The only mapped clinic loses its coordinates on the service; the next Workspace shows it.
    const token = await apiSignIn(suite.service.origin, demo.doctor);
    const { doctor } = await workspaceOf(demo.doctor);
    const clinics = doctor.clinics.map(({ latitude: _lat, longitude: _lng, ...clinic }) => clinic);
    const saved = await fetch(`${suite.service.origin}/api/profile/doctor`, {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ clinics }),
    });
    assert.equal(saved.status, 200);
    await context.close();

    // A new desk loads the changed Workspace (a reload would first show the cached one).
    const later = await deskAt('/dashboard/onboarding', demo.doctor, narrow);
    const clinicStep = later.page.locator('.readiness-steps > .readiness-item', { hasText: 'العيادة والعنوان' });
    await clinicStep.getByText('العيادة مضافة. إضافة موقع الخريطة تجعل الوصول أسهل.').waitFor();
    assert.equal(await clinicStep.getByRole('link').getAttribute('href'), '#/dashboard/clinics');
    await screenshot(later.page, 'practice-readiness-860x700');
    await later.context.close();
  });

  test('the demo secretary sees the note for secretaries', async () => {
    const { context, page } = await deskAt('/dashboard/onboarding', demo.secretary);
    await page.getByText('ملاحظة للسكرتيرة').waitFor();
    assert.equal(await page.locator('.readiness-steps > .readiness-item').count(), 4);
    await context.close();
  });
});

describe('patient history', () => {
  test('typing a phone fragment finds the patient and the visits the service holds', async () => {
    const workspace = await workspaceOf(demo.doctor);
    const phone = '0955100002';
    const expectedVisits = workspace.appointments.filter((a) => a.patientPhone === phone);
    assert.ok(expectedVisits.length > 0, 'the demo data holds visits of this patient');

    const { context, page } = await deskAt('/dashboard/patient-history');
    const search = page.getByPlaceholder('اكتب اسم المريض أو رقم الهاتف...');
    await page.locator('.history-patient-card').first().waitFor();
    await page.getByText('يرجى تحديد مريض').waitFor();
    await screenshot(page, 'practice-history-start-1280x800');
    await search.fill('100 002');
    const cards = page.locator('.history-patient-card');
    await page.waitForFunction(() => document.querySelectorAll('.history-patient-card').length === 1);
    assert.equal(await cards.locator('strong').innerText(), expectedVisits[0].patientName);
    assert.equal(await cards.locator('.status-pill').innerText(), `${expectedVisits.length} زيارة`);
    await page.getByText('يرجى تحديد مريض').waitFor();

    await cards.click();
    const visits = page.locator('.history-visit-card');
    await visits.first().waitFor();
    assert.equal(await visits.count(), expectedVisits.length);
    const dates = await visits.locator('.history-visit-when > span:first-child').allInnerTexts();
    const newestFirst = [...expectedVisits]
      .sort((a, b) => (`${b.appointmentDate}T${b.appointmentTime}`).localeCompare(`${a.appointmentDate}T${a.appointmentTime}`))
      .map((a) => `${a.appointmentDate} · ${a.appointmentTime}`);
    assert.deepEqual(dates.map((text) => text.trim()), newestFirst);
    await screenshot(page, 'practice-history-1280x800');
    await page.setViewportSize(narrow);
    await screenshot(page, 'practice-history-860x700');

    await search.fill('زينب');
    await page.getByText('لا توجد زيارات مطابقة لهذا البحث.').waitFor();
    await context.close();
  });
});
