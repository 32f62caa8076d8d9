// The signed-in frame in Chromium against the real service: identity and badges
// from the service, the cached Workspace when the service is out of reach, the
// Outbox replay with its notices, and a revoked session.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo } from './lib/service.mjs';
import { cachedWorkspace, screenshot, signedInDesk as signInDesk } from './lib/chromium.mjs';
import { eventually } from './lib/board.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();

async function workspaceOf(token) {
  const response = await fetch(`${suite.service.origin}/api/portal/workspace`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(response.status, 200);
  return (await response.json()).data;
}

/** A desk signed in through the sign-in screen, showing the frame. */
const signedInDesk = (identifier) => signInDesk(suite.browser, suite.service.origin, identifier);

const navItem = (page, label) => page.locator('.sidebar-nav-item', { hasText: label });
const badgeOf = async (page, label) => {
  const badge = navItem(page, label).locator('.sidebar-nav-badge');
  return (await badge.count()) ? badge.innerText() : null;
};

function plusDays(days) {
  const date = new Date(Date.now() + days * 86_400_000);
  return date.toISOString().slice(0, 10);
}

describe('the frame', () => {
  test('the demo doctor sees the practice identity, the nine items and badges computed by the service', async () => {
    const { context, page } = await signedInDesk(demo.doctor);
    const workspace = await workspaceOf(await apiSignIn(suite.service.origin, demo.doctor));
    const identity = page.locator('.sidebar-identity');
    assert.equal(await identity.locator('h2').innerText(), workspace.doctor.name);
    assert.equal(await identity.locator('p').innerText(), `طبيب - ${workspace.staff.name}`);
    assert.equal(await page.locator('.sidebar-nav-item').count(), 9);
    const waiting = workspace.metrics.pendingAppointments + workspace.metrics.guestPendingAppointments;
    assert.equal(await badgeOf(page, 'المواعيد'), String(waiting));
    assert.equal(await badgeOf(page, 'العيادات'), String(workspace.doctor.clinics.length));
    assert.equal(await badgeOf(page, 'الجدول الأسبوعي'), String(workspace.doctor.shifts.length));
    assert.match(await navItem(page, 'نظرة عامة').getAttribute('class'), /is-active/);
    await screenshot(page, 'doctor-frame-1280x800');
    await context.close();
  });

  test('the demo secretary sees her own frame without the team item', async () => {
    const { context, page } = await signedInDesk(demo.secretary);
    assert.match(await page.locator('.sidebar-identity p').innerText(), /^سكرتيرة - /);
    assert.equal(await navItem(page, 'فريق العمل').count(), 0);
    assert.equal(await page.locator('.sidebar-nav-item').count(), 8);
    await context.close();
  });
});

describe('offline work', () => {
  test('with the service out of reach, a reload shows the cached Workspace', async () => {
    const { context, page } = await signedInDesk(demo.doctor);
    const name = await page.locator('.sidebar-identity h2').innerText();
    await eventually(() => cachedWorkspace(page), (workspace) => workspace !== null, 'the offline copy of the Workspace');
    await context.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.reload();
    await page.locator('.sidebar-identity h2').waitFor();
    assert.equal(await page.locator('.sidebar-identity h2').innerText(), name);
    assert.equal(await page.getByText('خطأ في تحميل البيانات').count(), 0);
    await context.close();
  });

  test('queued status changes and a walk-in queued twice replay in order, once each, with the notices', async () => {
    const token = await apiSignIn(suite.service.origin, demo.doctor);
    const before = await workspaceOf(token);
    const pending = before.appointments.filter((a) => a.status === 'pending').slice(0, 2);
    assert.equal(pending.length, 2, 'the demo data holds two pending appointments');
    const clinic = before.doctor.clinics[0];
    const clientRequestId = `portal-walkin-${Date.now()}-e2e`;
    const walkIn = {
      patientName: 'زائر الاختبار',
      patientPhone: '0933123456',
      patientEmail: '',
      patientAge: 40,
      patientGender: 'male',
      clinicId: clinic.id,
      doctorId: before.doctor.id,
      appointmentDate: plusDays(4),
      appointmentTime: '21:30',
      patientNotes: '',
      walkIn: true,
      status: 'confirmed',
      clientRequestId,
    };
    const now = new Date().toISOString();
    const walkInEntry = (id) => ({
      id,
      type: 'staff.appointment.walkIn',
      createdAt: now,
      retryCount: 0,
      clientRequestId,
      data: walkIn,
      optimisticAppointment: { ...walkIn, id: `pending-${clientRequestId}`, status: 'pending', createdAt: now },
    });
    const statusEntry = (appointment, status) => ({
      id: `status-${appointment.id}-${Date.now()}-e2e${status}`,
      type: 'staff.appointment.status',
      createdAt: now,
      retryCount: 0,
      appointmentId: appointment.id,
      status,
      statusNote: 'تحديث من بوابة العمل',
      patientName: appointment.patientName,
    });
    const entries = [
      statusEntry(pending[0], 'confirmed'),
      statusEntry(pending[1], 'cancelled'),
      walkInEntry(`walkin-${clientRequestId}`),
      walkInEntry(`walkin-${clientRequestId}-again`),
    ];

    const { context, page } = await signedInDesk(demo.doctor);
    await eventually(() => cachedWorkspace(page), (workspace) => workspace !== null, 'the offline copy of the Workspace');
    // The internet drops: the service is out of reach while the work is queued.
    await context.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.evaluate((queued) => localStorage.setItem('KELVORA_PORTAL_OUTBOX_V1', JSON.stringify(queued)), entries);
    await page.reload();
    const banner = page.locator('.portal-sync-banner');
    await banner.getByText('4 تغييرات محفوظة بانتظار الإنترنت').waitFor();
    await banner.getByText('سيتم إرسالها تلقائياً عند عودة الاتصال.').waitFor();

    // The requests the service answered: one cut short by the switch offline below is sent again.
    const sent = [];
    page.on('response', (response) => {
      const request = response.request();
      if (/\/api\/appointments\//.test(request.url())) sent.push(`${request.method()} ${new URL(request.url()).pathname}`);
    });
    await context.unroute('**/api/**');
    await context.setOffline(true);
    await context.setOffline(false); // the browser fires `online`
    await banner.getByText('تمت مزامنة تغييرات العمل المحفوظة.').waitFor({ timeout: 15_000 });
    await banner.waitFor({ state: 'detached', timeout: 6_000 });

    assert.deepEqual(sent, [
      `PATCH /api/appointments/${pending[0].id}/status`,
      `PATCH /api/appointments/${pending[1].id}/status`,
      'POST /api/appointments/walk-in',
      'POST /api/appointments/walk-in',
    ]);
    assert.equal(await page.evaluate(() => localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1') ?? '[]'), '[]');
    const after = await workspaceOf(token);
    const byId = new Map(after.appointments.map((a) => [String(a.id), a]));
    assert.equal(byId.get(String(pending[0].id)).status, 'confirmed');
    assert.equal(byId.get(String(pending[1].id)).status, 'cancelled');
    assert.equal(after.appointments.filter((a) => a.clientRequestId === clientRequestId).length, 1);
    await context.close();
  });

  test('a session ended on the service signs the desk out, keeps its queued work aside, and replays it when the same account signs in', async () => {
    const { context, page } = await signedInDesk(demo.secretary);
    const target = (await workspaceOf(await apiSignIn(suite.service.origin, demo.secretary))).appointments.find(
      (a) => a.status !== 'cancelled',
    );
    const note = `بعد انتهاء الجلسة ${Date.now()}`;
    // The stored copy of the Workspace (written within a second of its load) names the account.
    await page.waitForFunction((key) => localStorage.getItem(key) !== null, 'KELVORA_PORTAL_OFFLINE_CACHE');
    await page.evaluate(
      ([id, statusNote]) =>
        localStorage.setItem(
          'KELVORA_PORTAL_OUTBOX_V1',
          JSON.stringify([
            { id: `status-${id}-1-e2e`, type: 'staff.appointment.status', createdAt: new Date().toISOString(), retryCount: 0, appointmentId: id, status: 'cancelled', statusNote, patientName: '' },
            { id: 'chat-1-1-e2e', type: 'chat.message', createdAt: new Date().toISOString(), retryCount: 0, chatId: '1', text: 'مرحبا', authorId: 'x', clientMessageId: 'chat-1-1-e2e' },
          ]),
        ),
      [target.id, note],
    );
    suite.service.admin('end-sessions', '--identifier', demo.secretary);
    await page.reload();
    await page.waitForURL(/#\/login$/);
    const left = await page.evaluate(() => [localStorage.getItem('kelvora.portal.token'), localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1')]);
    assert.deepEqual(left, [null, null]);
    const line = page.locator('.portal-set-aside-line');
    assert.match(await line.innerText(), /^2 تغييرات محفوظة بانتظار حساب .+: تُرسل عند تسجيل الدخول به، وتُحذف عند تسجيل الدخول بحساب آخر\.$/);

    await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(demo.secretary);
    await page.getByLabel('كلمة المرور', { exact: true }).fill(demo.password);
    await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
    await page.locator('aside.sidebar .sidebar-identity h2').waitFor();
    const token = await apiSignIn(suite.service.origin, demo.secretary);
    for (let i = 0; i < 100; i += 1) {
      const now = (await workspaceOf(token)).appointments.find((a) => String(a.id) === String(target.id));
      if (now.status === 'cancelled' && now.statusNote === note) break;
      await page.waitForTimeout(100);
    }
    const after = (await workspaceOf(token)).appointments.find((a) => String(a.id) === String(target.id));
    assert.deepEqual([after.status, after.statusNote], ['cancelled', note]);
    // The chat message waits in the Outbox for the chats page; nothing is left aside.
    const queued = await page.evaluate(() => JSON.parse(localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1') ?? '[]').map((e) => e.id));
    assert.deepEqual(queued, ['chat-1-1-e2e']);
    assert.equal(await page.evaluate(() => localStorage.getItem('KELVORA_PORTAL_OUTBOX_SET_ASIDE_V1')), null);
    await context.close();
  });
});
