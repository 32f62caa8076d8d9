import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { enqueueWalkIn, type StatusChangeEntry } from './outboxKinds';
import { pendingStaffEntries, readOutbox } from '../core/offline/outbox';
import type { Appointment, Workspace } from '../core/records';
import { holdSessionToken } from '../core/sessionToken';
import { changeAppointmentStatus, initialStatusNote, noteToSend, statusActionsFor } from './statusChange';

describe('the status actions offered', () => {
  it.each([
    ['pending', ['confirmed', 'completed', 'cancelled']],
    ['confirmed', ['completed', 'cancelled']],
    ['completed', ['confirmed', 'cancelled']],
    ['cancelled', ['confirmed', 'completed']],
    ['no-show', ['confirmed', 'completed', 'cancelled']],
  ])('for %s', (status, offered) => {
    expect(statusActionsFor(status)).toEqual(offered);
  });
});

describe('the note the dialog starts with', () => {
  it.each([
    ['the current note', { statusNote: 'اعتذر المريض' }, 'اعتذر المريض'],
    ['none', {}, ''],
    ['a queued change: its note', { statusNote: 'تم الاتصال', pendingSync: true }, 'تم الاتصال'],
    ["a queued walk-in: not the client's waiting note", { statusNote: 'بانتظار المزامنة من بوابة العمل', pendingSync: true }, ''],
  ])('%s', (_case, appointment, note) => {
    expect(initialStatusNote(appointment)).toBe(note);
  });
});

describe('the note sent', () => {
  it.each([
    ['', 'تحديث من بوابة العمل'],
    ['   \n ', 'تحديث من بوابة العمل'],
    ['  حضر المريض  ', 'حضر المريض'],
  ])('%j becomes %j', (note, sent) => {
    expect(noteToSend(note)).toBe(sent);
  });
});

const appointment: Appointment = { id: 41, status: 'pending', patientName: 'عمر الشامي', statusNote: '' };

type Answer = number | 'no network';

function answer(reply: Answer, error?: string) {
  const fetchMock = vi.fn(async (_path: string, _init?: RequestInit) => {
    if (reply === 'no network') throw new TypeError('Failed to fetch');
    return new Response(error ? JSON.stringify({ error }) : '{}', { status: reply });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

beforeEach(() => {
  holdSessionToken('tok');
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  holdSessionToken('');
  window.localStorage.clear();
});

describe('changeAppointmentStatus: the producer rule', () => {
  it('online and accepted: one PATCH with the bearer token, the status and the note; nothing queued', async () => {
    const fetchMock = answer(200);
    await expect(changeAppointmentStatus(appointment, 'confirmed', ' تم الاتصال ')).resolves.toEqual({
      kind: 'sent',
      statusNote: 'تم الاتصال',
    });
    const [path, init] = fetchMock.mock.calls[0];
    expect(path).toBe('/api/appointments/41/status');
    expect(init).toMatchObject({ method: 'PATCH', headers: { Authorization: 'Bearer tok' } });
    const body = JSON.parse(String(init!.body));
    expect(body).toEqual({ status: 'confirmed', statusNote: 'تم الاتصال', clientChangeId: expect.stringMatching(/^status-41-\d+-[0-9a-z]+$/) });
    expect(readOutbox()).toEqual([]);
  });

  it('a change whose answer was lost is queued under the change id it was sent with; a resend keeps it', async () => {
    const fetchMock = answer('no network');
    await changeAppointmentStatus(appointment, 'confirmed', 'أ', { changeId: 'status-41-5-abc' });
    await changeAppointmentStatus(appointment, 'confirmed', 'أ', { changeId: 'status-41-5-abc', isOnline: () => false });
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]!.body)).clientChangeId).toBe('status-41-5-abc');
    expect(pendingStaffEntries()).toMatchObject([{ id: 'status-41-5-abc', clientChangeId: 'status-41-5-abc', status: 'confirmed' }]);
  });

  it.each([
    ['an empty body', ''],
    ['a body that is not JSON', 'OK'],
  ])('accepted with %s: only the status counts', async (_case, body) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(body, { status: 200 })));
    await expect(changeAppointmentStatus(appointment, 'confirmed', '')).resolves.toMatchObject({ kind: 'sent' });
    expect(readOutbox()).toEqual([]);
  });

  it.each<[string, boolean, Answer]>([
    ['offline: queued without trying the request', false, 200],
    ['no answer: queued', true, 'no network'],
  ])('%s', async (_case, online, reply) => {
    const fetchMock = answer(reply);
    await expect(changeAppointmentStatus(appointment, 'cancelled', '', { isOnline: () => online })).resolves.toEqual({
      kind: 'queued',
      statusNote: 'تحديث من بوابة العمل',
      notice: 'تم حفظ تحديث الموعد بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    });
    expect(fetchMock).toHaveBeenCalledTimes(online ? 1 : 0);
    expect(pendingStaffEntries()).toMatchObject([
      { type: 'staff.appointment.status', appointmentId: 41, status: 'cancelled', statusNote: 'تحديث من بوابة العمل', patientName: 'عمر الشامي' },
    ]);
  });

  it.each<[string, number, string | undefined, string]>([
    ['409', 409, undefined, 'يوجد تعارض في البيانات. حدّث الصفحة أو اختر قيمة أخرى.'],
    ["the service's own refusal", 404, 'Appointment not found', 'تعذر العثور على الموعد.'],
    ['400', 400, undefined, 'تأكد من البيانات المدخلة ثم حاول مرة أخرى.'],
    ['500', 500, undefined, 'حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.'],
  ])('refused (%s): the Arabic sentence, nothing queued', async (_case, status, error, message) => {
    answer(status, error);
    await expect(changeAppointmentStatus(appointment, 'completed', 'x')).resolves.toEqual({ kind: 'refused', message });
    expect(readOutbox()).toEqual([]);
  });

  it('a walk-in still waiting in the Outbox queues its change behind the booking, even online', async () => {
    const workspace: Workspace = { staff: { role: 'doctor', name: 'د' }, doctor: { id: 5, name: 'د', clinics: [{ id: 1, name: 'ع' }] } };
    const booking = enqueueWalkIn(
      { patientName: 'زائر', patientPhone: '0933', clinicId: 1, appointmentDate: '2025-05-17', appointmentTime: '10:00', clientRequestId: 'portal-walkin-1-a' },
      workspace,
    );
    const fetchMock = answer(404, 'Appointment not found');
    await expect(changeAppointmentStatus(booking.optimisticAppointment, 'cancelled', 'اعتذر')).resolves.toMatchObject(
      // Online, the sentence says why it waits, not that there is no connection.
      { kind: 'queued', notice: 'تم حفظ تحديث الموعد. سيُرسل بعد التغييرات المنتظرة.' },
    );
    expect(fetchMock).not.toHaveBeenCalled();
    expect(pendingStaffEntries().map((entry) => entry.type)).toEqual(['staff.appointment.walkIn', 'staff.appointment.status']);
  });

  it('a change of an appointment whose earlier change still waits in the Outbox queues behind it, even online', async () => {
    // Sent at once, it would reach the service first and the older change replayed after it would win.
    const fetchMock = answer(200);
    await changeAppointmentStatus(appointment, 'cancelled', 'اعتذر', { isOnline: () => false });
    await expect(changeAppointmentStatus({ ...appointment, status: 'cancelled' }, 'confirmed', 'عاد')).resolves.toMatchObject(
      { kind: 'queued', notice: 'تم حفظ تحديث الموعد. سيُرسل بعد التغييرات المنتظرة.' },
    );
    expect(fetchMock).not.toHaveBeenCalled();
    expect(pendingStaffEntries().map((entry) => entry.type === 'staff.appointment.status' && (entry as StatusChangeEntry).status)).toEqual(['cancelled', 'confirmed']);
    // Another appointment's waiting change holds nothing up.
    await expect(changeAppointmentStatus({ ...appointment, id: 42 }, 'completed', '')).resolves.toMatchObject({ kind: 'sent' });
  });

  it('storage that refuses the entry is a refusal, not a change saved offline', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const result = await changeAppointmentStatus(appointment, 'confirmed', '', { isOnline: () => false });
    expect(result).toMatchObject({ kind: 'refused' });
    expect(result.kind === 'refused' && result.message).toContain('مساحة التخزين');
  });
});
