// The doctor keeps the practice's data in Chromium against the real service: the professional
// profile, the clinics, the weekly templates online and offline, and the staff team, after which
// the approved secretary signs in and finds the doctor's data read-only.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo } from './lib/service.mjs';
import { cachedWorkspace, screenshot } from './lib/chromium.mjs';
import { eventually } from './lib/board.mjs';
import { deskAt as openDesk, workspaceOf as workspaceOfService } from './lib/desk.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();
const workspaceOf = (identifier = demo.doctor) => workspaceOfService(suite.service.origin, identifier);
const deskAt = (route, identifier) => openDesk(suite, route, identifier);

/** Accepts the platform's confirmation questions and records them. */
function acceptQuestions(page) {
  const asked = [];
  page.on('dialog', (question) => {
    asked.push(question.message());
    void question.accept();
  });
  return asked;
}

describe('professional profile', () => {
  test('the doctor edits the profile and sees the confirmation; the service holds the new values', async () => {
    const { context, page } = await deskAt('/dashboard/profile');
    const bio = page.getByLabel('نبذة قصيرة للمرضى');
    await bio.waitFor();
    await bio.fill('  متابعة الأمراض المزمنة وضغط الدم.  ');
    await page.getByLabel('مدة الموعد بالدقائق').selectOption('20');
    await page.getByRole('button', { name: 'حفظ التغييرات' }).click();
    const confirmation = page.getByText('تم حفظ بيانات الملف المهني.');
    await confirmation.waitFor();
    assert.equal(await confirmation.getAttribute('class'), 'success-message');
    await screenshot(page, 'practice-profile-1280x800');

    const { doctor } = await workspaceOf();
    assert.equal(doctor.bio, 'متابعة الأمراض المزمنة وضغط الدم.');
    assert.equal(doctor.appointmentDuration, 20);
    assert.equal(doctor.clinics.length, 2, 'the profile save leaves the clinics alone');
    await context.close();
  });
});

describe('clinics', () => {
  test('the doctor adds, edits and deletes a clinic; a clinic with appointments cannot be deleted', async () => {
    const { context, page } = await deskAt('/dashboard/clinics');
    const asked = acceptQuestions(page);
    await page.getByRole('button', { name: 'إضافة عيادة' }).click();
    const editor = page.getByRole('dialog');
    await editor.getByLabel('اسم العيادة').fill('عيادة حلب');
    // The governorate is still unchosen: the form itself refuses to send.
    await editor.getByRole('button', { name: 'إضافة عيادة' }).click();
    assert.equal(await editor.getByLabel('المحافظة').evaluate((select) => select.validity.valueMissing), true);
    await editor.getByLabel('المحافظة').selectOption('حلب');
    await editor.getByLabel('العنوان بالتفصيل').fill('شارع بارون');
    await screenshot(page, 'practice-clinic-editor-1280x800');
    await editor.getByRole('button', { name: 'إضافة عيادة' }).click();
    await editor.waitFor({ state: 'detached' });
    const added = page.locator('article', { hasText: 'عيادة حلب' });
    await added.waitFor();

    await added.getByRole('button', { name: 'تعديل' }).click();
    await editor.getByLabel('العنوان بالتفصيل').fill('شارع بارون، بناء 4');
    await editor.getByRole('button', { name: 'حفظ التعديل' }).click();
    await editor.waitFor({ state: 'detached' });
    await added.getByText('شارع بارون، بناء 4').waitFor();
    const mapped = (await workspaceOf()).doctor.clinics.find((c) => c.name === 'عيادة المزة');
    assert.ok(mapped.latitude && mapped.longitude, 'the other clinics keep their coordinates');

    await added.getByRole('button', { name: 'حذف' }).click();
    await added.waitFor({ state: 'detached' });
    assert.deepEqual(asked, ['هل أنت متأكد من حذف هذه العيادة؟']);

    await page.locator('article', { hasText: 'عيادة المزة' }).getByRole('button', { name: 'حذف' }).click();
    await page.getByText('لا يمكن حذف عيادة لديها مواعيد مسجلة.').waitFor();
    await screenshot(page, 'practice-clinics-1280x800');
    const names = (await workspaceOf()).doctor.clinics.map((c) => c.name);
    assert.deepEqual(names, ['عيادة المزة', 'عيادة جرمانا']);
    await context.close();
  });
});

describe('weekly templates', () => {
  test('one template added online, another offline: one waiting entry, pills on every card, replayed on return', async () => {
    const before = (await workspaceOf()).doctor.shifts.length;
    const { context, page } = await deskAt('/dashboard/shifts');
    const cards = page.locator('.entity-card');
    await cards.first().waitFor();
    const editor = page.getByRole('dialog');

    const addTemplate = async (days, preset) => {
      await page.getByRole('button', { name: 'إضافة قالب أسبوعي' }).click();
      for (const day of days) await editor.getByRole('button', { name: day, exact: true }).click();
      await editor.getByRole('button', { name: new RegExp(preset) }).click();
      await editor.getByRole('checkbox', { name: /نور الهدى/ }).check();
    };

    await addTemplate(['الخميس', 'الأحد'], 'مساءً');
    await screenshot(page, 'team-template-editor-1280x800');
    await editor.getByRole('button', { name: 'إضافة القالب' }).click();
    await editor.waitFor({ state: 'detached' });
    await cards.nth(before).waitFor();
    assert.equal(await cards.nth(before).locator('h3').innerText(), 'الخميس، الأحد');
    const online = (await workspaceOf()).doctor.shifts;
    assert.equal(online.length, before + 1);
    assert.deepEqual(online.at(-1).days, ['الخميس', 'الأحد']);
    assert.deepEqual(online.at(-1).secretaries.map((s) => s.name), ['نور الهدى']);

    await eventually(() => cachedWorkspace(page), (workspace) => workspace?.doctor.shifts.length === before + 1,
      'the new template in the offline copy of the Workspace');
    await context.setOffline(true);
    await addTemplate(['الجمعة'], 'صباحاً');
    await editor.getByRole('button', { name: 'إضافة القالب' }).click();
    await page.getByText('تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.').waitFor();
    await editor.waitFor({ state: 'detached' });
    const outbox = await page.evaluate(() => JSON.parse(localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1')));
    assert.equal(outbox.length, 1);
    assert.equal(outbox[0].type, 'staff.shifts.update');
    assert.equal(await cards.count(), before + 2);
    assert.equal(await page.locator('.entity-card .status-pill', { hasText: 'بانتظار المزامنة' }).count(), before + 2);
    await page.locator('.portal-sync-banner').getByText('1 تغييرات محفوظة بانتظار الإنترنت').waitFor();
    await screenshot(page, 'team-templates-offline-1280x800');
    assert.equal((await workspaceOf()).doctor.shifts.length, before + 1, 'nothing reached the service while offline');

    await context.setOffline(false);
    await page.locator('.portal-sync-banner').getByText('تمت مزامنة تغييرات العمل المحفوظة.').waitFor({ timeout: 15_000 });
    await page.waitForFunction(() => document.querySelectorAll('.entity-card .status-pill').length === 0);
    const replayed = (await workspaceOf()).doctor.shifts;
    assert.equal(replayed.length, before + 2);
    assert.deepEqual(replayed.at(-1).days, ['الجمعة']);
    assert.ok(replayed.every((shift) => !String(shift.id).startsWith('pending-shift-')), 'the service gave every template its id');
    await context.close();
  });
});

describe('staff team', () => {
  test('the doctor approves the pending secretary, who signs in and finds the data read-only without the team item', async () => {
    const { context, page } = await deskAt('/dashboard/staff');
    const pending = page.locator('.entity-card', { hasText: 'سلمى يوسف' });
    await pending.getByText('بانتظار الموافقة').waitFor();
    assert.equal(await page.locator('.entity-card').first().innerText().then((t) => t.includes('سلمى يوسف')), true, 'requests come first');
    await screenshot(page, 'team-staff-1280x800');
    await pending.getByRole('button', { name: 'قبول' }).click();
    await page.locator('.entity-card', { hasText: 'سلمى يوسف' }).getByText('مقبول').waitFor();
    await context.close();

    const secretary = await deskAt('/dashboard/clinics', demo.pendingSecretary);
    const { page: desk } = secretary;
    await desk.locator('article').first().waitFor();
    assert.equal(await desk.locator('main button').count(), 0, 'no clinic controls for a secretary');
    assert.equal(await desk.locator('.sidebar-nav-item', { hasText: 'فريق العمل' }).count(), 0);
    assert.match(await desk.locator('.sidebar-identity p').innerText(), /^سكرتيرة - سلمى يوسف$/);

    await desk.locator('.sidebar-nav-item', { hasText: 'الجدول الأسبوعي' }).click();
    await desk.locator('.entity-card').first().waitFor();
    assert.equal(await desk.locator('main button').count(), 0, 'no template controls for a secretary');

    await desk.locator('.sidebar-nav-item', { hasText: 'الملف المهني' }).click();
    await desk.getByRole('heading', { name: 'ملف العمل' }).waitFor();
    await desk.getByText('سكرتيرة لدى د. سامر الخطيب').waitFor();
    await screenshot(desk, 'practice-profile-secretary-1280x800');

    await desk.goto(`${suite.service.origin}/#/dashboard/staff`);
    await desk.locator('.sidebar-identity h2').waitFor();
    assert.equal(await desk.locator('main').innerText().then((t) => t.trim()), '', 'the staff page is an empty area for a secretary');
    await secretary.context.close();
  });
});
