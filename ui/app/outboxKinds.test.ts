// The Outbox with every kind of queued work the portal registers (app/outboxKinds.ts): queueing each
// kind, what the board shows of it, the replay in order, refusals and the chats page's flush.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Appointment, Shift, Workspace } from '../core/records';
import type { WalkInBody } from '../core/offline/optimistic';
import {
  OUTBOX_STORAGE_KEY,
  OUTBOX_STORAGE_REFUSED,
  clearOutbox,
  makeOutboxId,
  pendingStaffEntries,
  readOutbox,
  removeOutboxEntry,
  replayStaffEntries,
  workspaceAfterAccepted,
} from '../core/offline/outbox';
import { enqueueChatMessage, flushChatMessages, pendingChatMessages } from '../communication/queuedMessages';
import { enqueueShiftsUpdate, latestShiftsUpdate, makeShiftsChangeId } from '../team/outboxKinds';
import {
  enqueueStatusChange,
  enqueueWalkIn,
  makeStatusChangeId,
  optimisticAppointmentList,
  pendingStatusOverrides,
  pendingWalkInAppointments,
} from '../appointments/outboxKinds';
import { registerEntryKind, type QueuedEntry } from '../core/offline/entryKinds';
import { holdSessionToken } from '../core/sessionToken';
import { REFUSALS_STORAGE_KEY, dismissRefusal, readRefusals } from '../core/offline/refusals';

// ---- fixtures ----

const workspace: Workspace = {
  staff: { role: 'secretary', name: 'سارة' },
  doctor: {
    id: 5,
    name: 'د. ليلى',
    clinics: [
      { id: 12, name: 'عيادة المزة', address: 'شارع المزة' },
      { id: '14', name: 'عيادة الشعلان', address: 'الشعلان' },
    ],
  },
  appointments: [
    { id: 1, status: 'pending', statusNote: '', patientName: 'أحمد' },
    { id: '2', status: 'confirmed', statusNote: '', patientName: 'منى' },
  ],
};

function walkInBody(overrides: Partial<WalkInBody> = {}): WalkInBody {
  return {
    patientName: 'زائر',
    patientPhone: '0999000111',
    patientEmail: '',
    clinicId: '12',
    appointmentDate: '2026-12-20',
    appointmentTime: '09:30',
    patientNotes: '',
    doctorId: 5,
    walkIn: true,
    status: 'confirmed',
    clientRequestId: 'portal-walkin-1-abc',
    ...overrides,
  };
}

const shift = (id: string): Shift => ({ id, clinicId: 12, days: ['السبت'], startTime: '09:00', endTime: '13:00' });

/** Answers fetch calls in order with the given statuses; a string answers with a rejection of that message. */
function answerWith(...answers: Array<number | string>) {
  const fetchMock = vi.fn(async (): Promise<Response> => {
    const answer = answers.shift() ?? 200;
    if (typeof answer === 'string') throw new TypeError(answer);
    return new Response(answer === 200 ? '{"data":{}}' : '{}', { status: answer });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

function requestOf(fetchMock: ReturnType<typeof answerWith>, index: number) {
  const [path, init] = fetchMock.mock.calls[index] as unknown as [string, RequestInit];
  return {
    path,
    method: init.method,
    headers: init.headers as Record<string, string>,
    body: JSON.parse(String(init.body)),
  };
}

beforeEach(() => {
  window.localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

// ---- storage ----

describe('Outbox storage', () => {
  it.each([
    ['a JSON object', '{"id":"x","type":"staff.appointment.status"}'],
    ['text that is not JSON', 'not json ['],
    ['JSON null', 'null'],
    ['a JSON number', '42'],
  ])('reads %s as an empty queue, and the next write replaces it', (_name, stored) => {
    window.localStorage.setItem(OUTBOX_STORAGE_KEY, stored);
    expect(readOutbox()).toEqual([]);
    expect(pendingStaffEntries()).toEqual([]);
    expect(pendingWalkInAppointments()).toEqual([]);
    expect(latestShiftsUpdate()).toBeNull();

    const entry = enqueueStatusChange(workspace.appointments![0], 'confirmed', 'ok');
    expect(JSON.parse(window.localStorage.getItem(OUTBOX_STORAGE_KEY)!)).toEqual([entry]);
  });

  it('leaves out array elements that are not entries', () => {
    const kept = { id: 'status-1-1-a', type: 'staff.appointment.status', appointmentId: 1, status: 'confirmed' };
    window.localStorage.setItem(OUTBOX_STORAGE_KEY, JSON.stringify([null, 7, 'x', { type: 'chat.message' }, kept]));
    expect(readOutbox()).toEqual([kept]);
  });

  it('fails the queueing operation with a sentence when local storage refuses the write', () => {
    const first = enqueueStatusChange(workspace.appointments![0], 'confirmed', 'ok');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    expect(() => enqueueStatusChange(workspace.appointments![1], 'cancelled', 'x')).toThrow(OUTBOX_STORAGE_REFUSED);
    expect(() => enqueueChatMessage('c1', 'مرحبا', 'u1')).toThrow(OUTBOX_STORAGE_REFUSED);
    expect(readOutbox()).toEqual([first]);
  });

  it('clearOutbox deletes the key and removeOutboxEntry removes only the named entry', () => {
    const a = enqueueStatusChange(workspace.appointments![0], 'confirmed', 'a');
    const b = enqueueStatusChange(workspace.appointments![1], 'confirmed', 'b');
    removeOutboxEntry(a.id);
    expect(readOutbox()).toEqual([b]);
    window.localStorage.setItem(REFUSALS_STORAGE_KEY, '[{"id":"x","type":"t","message":"m"}]');
    clearOutbox();
    expect(window.localStorage.getItem(OUTBOX_STORAGE_KEY)).toBeNull();
    expect(window.localStorage.getItem(REFUSALS_STORAGE_KEY)).toBeNull();
  });
});

describe('makeOutboxId', () => {
  it.each([
    ['status-7', 0.123456789, /^status-7-1765000000000-[0-9a-z]{8}$/],
    ['shifts', 0.5, /^shifts-1765000000000-i$/],
    ['portal-walkin', 0, /^portal-walkin-1765000000000-$/],
  ])('%s with random %s has the form prefix-milliseconds-base36', (prefix, random, form) => {
    vi.spyOn(Date, 'now').mockReturnValue(1765000000000);
    vi.spyOn(Math, 'random').mockReturnValue(random);
    expect(makeOutboxId(prefix)).toMatch(form);
  });

  it('gives distinct ids for calls in the same millisecond', () => {
    const ids = new Set(Array.from({ length: 50 }, () => makeOutboxId('chat-1')));
    expect(ids.size).toBe(50);
  });
});

// ---- queueing ----

describe('queueing', () => {
  it('two status changes of one appointment stay two entries; the last one is laid over it', () => {
    const appointment = workspace.appointments![0];
    const first = enqueueStatusChange(appointment, 'confirmed', 'أولى');
    const second = enqueueStatusChange(appointment, 'cancelled', 'ثانية');

    expect(first.id).toMatch(/^status-1-\d+-[0-9a-z]+$/);
    expect(second).toMatchObject({
      type: 'staff.appointment.status',
      appointmentId: 1,
      status: 'cancelled',
      statusNote: 'ثانية',
      patientName: 'أحمد',
      retryCount: 0,
    });
    expect(pendingStaffEntries().map((e) => e.id)).toEqual([first.id, second.id]);
    expect(pendingStatusOverrides().get('1')).toEqual({ status: 'cancelled', statusNote: 'ثانية', pendingSync: true });

    const shown = optimisticAppointmentList(workspace).find((a) => a.id === 1);
    expect(shown).toMatchObject({ status: 'cancelled', statusNote: 'ثانية', pendingSync: true });
    expect(workspace.appointments![0].status).toBe('pending');
  });

  it('three shift edits leave one entry, the last, at the end of the queue', () => {
    enqueueShiftsUpdate([shift('a')], '/api/profile/doctor', 'إضافة قالب أسبوعي من بوابة العمل');
    const walkIn = enqueueWalkIn(walkInBody(), workspace);
    enqueueShiftsUpdate([...latestShiftsUpdate()!.shifts, shift('b')], '/api/profile/doctor', 'x');
    const status = enqueueStatusChange(workspace.appointments![1], 'completed', '');
    const last = enqueueShiftsUpdate([...latestShiftsUpdate()!.shifts, shift('c')], '/api/profile/doctor', 'y');

    expect(pendingStaffEntries().map((e) => e.id)).toEqual([walkIn.id, status.id, last.id]);
    expect(latestShiftsUpdate()).toEqual(last);
    expect(last.shifts.map((s) => s.id)).toEqual(['a', 'b', 'c']);
    expect(last.id).toMatch(/^shifts-\d+-[0-9a-z]+$/);
  });

  it('a change sent before it was queued keeps the id it was sent with, and is queued once', () => {
    const appointment = workspace.appointments![0];
    const changeId = makeStatusChangeId(appointment.id);
    expect(changeId).toMatch(/^status-1-\d+-[0-9a-z]+$/);
    const first = enqueueStatusChange(appointment, 'confirmed', 'أولى', changeId);
    const again = enqueueStatusChange(appointment, 'confirmed', 'أولى', changeId);
    expect(first).toMatchObject({ id: changeId, clientChangeId: changeId });
    expect(again).toEqual(first);
    expect(readOutbox()).toEqual([first]);

    const listId = makeShiftsChangeId();
    expect(listId).toMatch(/^shifts-\d+-[0-9a-z]+$/);
    expect(enqueueShiftsUpdate([shift('a')], '/api/profile/doctor', 'x', listId)).toMatchObject({ id: listId, clientChangeId: listId });
  });

  it('a walk-in builds its pending appointment, matching the clinic id as text', () => {
    vi.useFakeTimers({ now: new Date('2026-12-15T08:00:00.000Z') });
    const entry = enqueueWalkIn(walkInBody({ patientAge: 0, patientGender: undefined }), workspace);
    expect(entry.id).toBe('walkin-portal-walkin-1-abc');
    expect(entry.data.clientRequestId).toBe('portal-walkin-1-abc');
    expect(entry.optimisticAppointment).toEqual({
      id: 'pending-portal-walkin-1-abc',
      clientRequestId: 'portal-walkin-1-abc',
      doctorId: 5,
      clinicId: '12',
      clinicName: 'عيادة المزة',
      clinicAddress: 'شارع المزة',
      patientUid: '',
      patientName: 'زائر',
      patientPhone: '0999000111',
      patientEmail: '',
      patientGender: '',
      patientNotes: '',
      patientAge: null,
      appointmentDate: '2026-12-20T00:00:00.000Z',
      appointmentTime: '09:30',
      status: 'confirmed',
      statusNote: 'بانتظار المزامنة من بوابة العمل',
      walkIn: true,
      isGuest: true,
      pendingSync: true,
      createdAt: '2026-12-15T08:00:00.000Z',
      updatedAt: '2026-12-15T08:00:00.000Z',
    });
  });

  it.each([
    ['a clinic id as number against a text id', 14, 'عيادة الشعلان'],
    ['an unknown clinic', 99, ''],
  ])('a walk-in with %s takes the clinic name %j', (_name, clinicId, clinicName) => {
    const entry = enqueueWalkIn(walkInBody({ clinicId, patientAge: 34 }), workspace);
    expect(entry.optimisticAppointment.clinicName).toBe(clinicName);
    expect(entry.optimisticAppointment.patientAge).toBe(34);
  });

  it('a walk-in without a request id gets one; queueing the same request again replaces its entry', () => {
    const generated = enqueueWalkIn(walkInBody({ clientRequestId: undefined }), workspace);
    expect(generated.clientRequestId).toMatch(/^portal-walkin-\d+-[0-9a-z]+$/);
    expect(generated.data.clientRequestId).toBe(generated.clientRequestId);

    enqueueWalkIn(walkInBody(), workspace);
    enqueueWalkIn(walkInBody({ patientName: 'زائر معدل' }), workspace);
    const walkIns = pendingWalkInAppointments();
    expect(walkIns.map((a) => a.patientName)).toEqual(['زائر', 'زائر معدل']);
  });

  it('a chat message keeps its own client id, or takes the entry id', () => {
    const own = enqueueChatMessage('c1', 'أولى', 'doctor-uid', 'client-1');
    const generated = enqueueChatMessage(7, 'ثانية', 'doctor-uid');
    expect(own).toMatchObject({ type: 'chat.message', chatId: 'c1', clientMessageId: 'client-1' });
    expect(generated.id).toMatch(/^chat-7-\d+-[0-9a-z]+$/);
    expect(generated.clientMessageId).toBe(generated.id);
    expect(pendingChatMessages('7')).toEqual([generated]);
    expect(pendingStaffEntries()).toEqual([]);
  });
});

// ---- the optimistic appointment list ----

describe('optimisticAppointmentList', () => {
  it.each<[string, Appointment[], string[]]>([
    ['shows a queued walk-in first', [], ['pending-portal-walkin-1-abc']],
    [
      'hides it once the Workspace holds its clientRequestId',
      [{ id: 90, status: 'confirmed', clientRequestId: 'portal-walkin-1-abc' }],
      ['90'],
    ],
    [
      'keeps it next to a server appointment without clientRequestId, even with equal patient and time',
      [{ id: 91, status: 'confirmed', patientName: 'زائر', appointmentDate: '2026-12-20', appointmentTime: '09:30' }],
      ['pending-portal-walkin-1-abc', '91'],
    ],
  ])('%s', (_name, appointments, ids) => {
    enqueueWalkIn(walkInBody(), workspace);
    const list = optimisticAppointmentList({ ...workspace, appointments });
    expect(list.map((a) => String(a.id))).toEqual(ids);
  });

  it('lays a status change queued for a queued walk-in over that walk-in', () => {
    const entry = enqueueWalkIn(walkInBody(), workspace);
    enqueueStatusChange(entry.optimisticAppointment, 'cancelled', 'اعتذر الزائر');
    const [shown] = optimisticAppointmentList({ ...workspace, appointments: [] });
    expect(shown).toMatchObject({ id: 'pending-portal-walkin-1-abc', status: 'cancelled', statusNote: 'اعتذر الزائر', pendingSync: true });
  });

  it('reads a Workspace without appointments as an empty list', () => {
    expect(optimisticAppointmentList({ staff: workspace.staff, doctor: workspace.doctor })).toEqual([]);
  });
});

// ---- replay ----

describe('replayStaffEntries', () => {
  beforeEach(() => holdSessionToken('tok'));
  afterEach(() => holdSessionToken(''));

  function queueThree() {
    return [
      enqueueWalkIn(walkInBody(), workspace),
      enqueueStatusChange({ id: 'a/7', status: 'pending' }, 'confirmed', 'تحديث من بوابة العمل'),
      enqueueShiftsUpdate([shift('s1')], '/api/profile/doctor', 'x'),
    ];
  }

  it('sends each kind with its method, path, body and headers, in queue order', async () => {
    const fetchMock = answerWith(200, 200, 200);
    const entries = queueThree();
    await expect(replayStaffEntries('tok')).resolves.toEqual(entries.map((e) => e.id));

    const [walkIn, status, shifts] = [0, 1, 2].map((i) => requestOf(fetchMock, i));
    expect(walkIn).toMatchObject({ path: '/api/appointments/walk-in', method: 'POST', body: walkInBody() });
    // A status change and a template list carry their change id, the entry's own, on every send.
    expect(status).toMatchObject({ path: '/api/appointments/a%2F7/status', method: 'PATCH' });
    expect(status.body).toEqual({ status: 'confirmed', statusNote: 'تحديث من بوابة العمل', clientChangeId: entries[1].id });
    expect(shifts).toMatchObject({ path: '/api/profile/doctor', method: 'PATCH' });
    expect(shifts.body).toEqual({ shifts: [shift('s1')], clientChangeId: entries[2].id });
    for (const request of [walkIn, status, shifts]) {
      expect(request.headers).toMatchObject({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
    }
    expect(readOutbox()).toEqual([]);
  });

  it.each<[string, Array<number | string>, { sent: number[]; left: number[]; fails?: number | string; calls: number }]>([
    ['all accepted', [200, 200, 200], { sent: [0, 1, 2], left: [], calls: 3 }],
    ['409 in the middle drops it and goes on', [200, 409, 200], { sent: [0, 2], left: [], calls: 3 }],
    ['400 at the end drops it', [200, 200, 400], { sent: [0, 1], left: [], calls: 3 }],
    ['500 first stops everything', [500], { sent: [], left: [0, 1, 2], fails: 500, calls: 1 }],
    ['401 stops with the status', [200, 401], { sent: [0], left: [1, 2], fails: 401, calls: 2 }],
    ['404 drops it like a 409 and goes on', [404, 200, 200], { sent: [1, 2], left: [], calls: 3 }],
    ['no network stops', [200, 'Failed to fetch'], { sent: [0], left: [1, 2], fails: 'Failed to fetch', calls: 2 }],
  ])('%s', async (_name, answers, expected) => {
    const fetchMock = answerWith(...answers);
    const entries = queueThree();
    const reported: string[] = [];
    // Each accepted entry is reported while it is still queued, so the desk can show it before it leaves.
    const replay = replayStaffEntries('tok', {
      onSent: (entry) => {
        expect(pendingStaffEntries()).toContainEqual(entry);
        reported.push(entry.id);
      },
    });

    if (expected.fails === undefined) {
      await expect(replay).resolves.toEqual(expected.sent.map((i) => entries[i].id));
    } else if (typeof expected.fails === 'number') {
      await expect(replay).rejects.toMatchObject({ status: expected.fails });
    } else {
      await expect(replay).rejects.toThrow(expected.fails);
    }
    expect(reported).toEqual(expected.sent.map((i) => entries[i].id));
    expect(fetchMock).toHaveBeenCalledTimes(expected.calls);
    expect(pendingStaffEntries().map((e) => e.id)).toEqual(expected.left.map((i) => entries[i].id));
  });

  it.each([
    ['refused with 409', 409],
    ['refused with 400', 400],
  ])('a walk-in %s takes the status changes queued for its pending id with it, unsent', async (_name, refusal) => {
    const fetchMock = answerWith(refusal, 200);
    const walkIn = enqueueWalkIn(walkInBody(), workspace);
    enqueueStatusChange(walkIn.optimisticAppointment, 'cancelled', 'اعتذر الزائر');
    const other = enqueueStatusChange(workspace.appointments![0], 'confirmed', '');
    await expect(replayStaffEntries('tok')).resolves.toEqual([other.id]);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(requestOf(fetchMock, 1).path).toBe('/api/appointments/1/status');
    expect(readOutbox()).toEqual([]);
  });

  it("an accepted walk-in's queued status change is sent under its pending id after it", async () => {
    const fetchMock = answerWith(201, 200);
    const walkIn = enqueueWalkIn(walkInBody(), workspace);
    enqueueStatusChange(walkIn.optimisticAppointment, 'cancelled', 'اعتذر الزائر');
    await replayStaffEntries('tok');
    expect(requestOf(fetchMock, 1)).toMatchObject({
      path: '/api/appointments/pending-portal-walkin-1-abc/status',
      body: { status: 'cancelled', statusNote: 'اعتذر الزائر' },
    });
  });

  it('a failure carries the Arabic sentence of the answer', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"error":"Too many requests"}', { status: 429 })));
    enqueueStatusChange(workspace.appointments![0], 'confirmed', '');
    await expect(replayStaffEntries('tok')).rejects.toMatchObject({ status: 429 });
    expect(readRefusals()).toEqual([]);
  });

  it('keeps each refused entry in the list of refusals with what the card names, in order', async () => {
    const answers: Array<[number, string]> = [
      [409, '{"error":"This time slot is already booked"}'],
      [404, '{"error":"Appointment not found"}'],
      [400, '{}'],
    ];
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        const [status, body] = answers.shift()!;
        return new Response(body, { status });
      }),
    );
    const walkIn = enqueueWalkIn(walkInBody(), workspace);
    const status = enqueueStatusChange(
      { id: 1, status: 'pending', patientName: 'أحمد', appointmentDate: '2026-12-21T00:00:00.000Z', appointmentTime: '10:15' },
      'confirmed',
      '',
    );
    const shifts = enqueueShiftsUpdate([shift('s1')], '/api/profile/doctor', 'x');
    await expect(replayStaffEntries('tok')).resolves.toEqual([]);

    const refusals = readRefusals();
    expect(refusals.map((r) => [r.id, r.type, r.status, r.patientName, r.appointmentDate, r.appointmentTime])).toEqual([
      [walkIn.id, 'staff.appointment.walkIn', 409, 'زائر', '2026-12-20', '09:30'],
      [status.id, 'staff.appointment.status', 404, 'أحمد', '2026-12-21', '10:15'],
      [shifts.id, 'staff.shifts.update', 400, '', '', ''],
    ]);
    expect(refusals[0].walkIn).toEqual(walkIn.data);
    expect(refusals[1].message).toBe('تعذر العثور على الموعد.');
    expect(refusals.every((r) => r.message !== '')).toBe(true);

    dismissRefusal(status.id);
    expect(readRefusals().map((r) => r.id)).toEqual([walkIn.id, shifts.id]);
  });

  it.each([
    ['text that is not JSON', 'oops'],
    ['an object', '{"id":"x"}'],
    ['an array with foreign elements', '[1,{"id":"x"}]'],
  ])('reads a refusal list stored as %s as empty', (_name, raw) => {
    window.localStorage.setItem(REFUSALS_STORAGE_KEY, raw);
    expect(readRefusals()).toEqual([]);
  });

  it('counts an accepted answer with an unreadable body as sent', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('OK', { status: 201 })));
    const entry = enqueueStatusChange(workspace.appointments![0], 'confirmed', '');
    await expect(replayStaffEntries('tok')).resolves.toEqual([entry.id]);
  });

  it('discards a staff entry of an unknown type without sending it, and leaves chat messages alone', async () => {
    const fetchMock = answerWith(200);
    const unknown = { id: 'other-1', type: 'staff.unknown', createdAt: '', retryCount: 0 };
    window.localStorage.setItem(OUTBOX_STORAGE_KEY, JSON.stringify([unknown]));
    const message = enqueueChatMessage('c1', 'نص', 'u');
    await expect(replayStaffEntries('tok')).resolves.toEqual(['other-1']);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(readOutbox()).toEqual([message]);
  });

  it('replays an entry of any registered kind through its kind: sent, refused with its own description, the Workspace laid over', async () => {
    type NoteEntry = QueuedEntry & { note: string };
    const sent: string[] = [];
    registerEntryKind<NoteEntry>({
      type: 'staff.test.note',
      send: async (entry) => {
        sent.push(entry.note);
        if (entry.note === 'مرفوضة') throw Object.assign(new Error('لا تقبل'), { status: 409 });
      },
      refusal: (entry) => ({ patientName: entry.note, appointmentDate: '', appointmentTime: '' }),
      afterAccepted: (current, entry) => ({ ...current, staff: { ...current.staff, name: entry.note } }),
    });
    const notes: NoteEntry[] = ['مقبولة', 'مرفوضة'].map((note, i) => ({ id: `note-${i}`, type: 'staff.test.note', createdAt: '', retryCount: 0, note }));
    window.localStorage.setItem(OUTBOX_STORAGE_KEY, JSON.stringify(notes));
    let shown = workspace;
    await expect(replayStaffEntries('tok', { onSent: (entry) => void (shown = workspaceAfterAccepted(shown, entry)) })).resolves.toEqual(['note-0']);
    expect(sent).toEqual(['مقبولة', 'مرفوضة']);
    expect(shown.staff?.name).toBe('مقبولة');
    expect(readRefusals()).toMatchObject([{ id: 'note-1', type: 'staff.test.note', patientName: 'مرفوضة', message: 'لا تقبل', status: 409 }]);
    expect(readOutbox()).toEqual([]);
  });

  it.each<[string, (entries: ReturnType<typeof enqueueStatusChange>[]) => void, number[]]>([
    ['the session ends', () => holdSessionToken(''), []],
    ['another account signs in', () => holdSessionToken('other'), []],
    ['another window sent the next entry', (entries) => removeOutboxEntry(entries[1].id), [2]],
  ])('checks before each send: when %s meanwhile, that send does not happen', async (_name, meanwhile, laterSent) => {
    const entries = [0, 1, 0].map((i) => enqueueStatusChange(workspace.appointments![i], 'confirmed', ''));
    const paths: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (path: string) => {
        if (paths.push(path) === 1) meanwhile(entries);
        return new Response('{}', { status: 200 });
      }),
    );
    await expect(replayStaffEntries('tok')).resolves.toEqual([entries[0].id, ...laterSent.map((i) => entries[i].id)]);
    expect(paths).toHaveLength(1 + laterSent.length);
  });

  it('leaves entries queued during the replay for the next one', async () => {
    let release!: () => void;
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<Response>((resolve) => (release = () => resolve(new Response('{}', { status: 200 }))))),
    );
    const first = enqueueStatusChange(workspace.appointments![0], 'confirmed', '');
    const replay = replayStaffEntries('tok');
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    const later = enqueueStatusChange(workspace.appointments![1], 'cancelled', '');
    release();
    await expect(replay).resolves.toEqual([first.id]);
    expect(pendingStaffEntries()).toEqual([later]);
  });
});

describe('flushChatMessages', () => {
  it.each<[string, Array<number | null>, { sent: number[]; left: number[]; fails?: number }]>([
    ['sends all in order', [null, null, null], { sent: [0, 1, 2], left: [] }],
    ['drops a 409 and goes on', [null, 409, null], { sent: [0, 2], left: [] }],
    ['stops at a 500', [null, 500], { sent: [0], left: [1, 2], fails: 500 }],
  ])('%s', async (_name, failures, expected) => {
    const messages = [
      enqueueChatMessage('c1', 'واحد', 'u', 'm1'),
      enqueueChatMessage('c1', 'اثنان', 'u'),
      enqueueChatMessage('c1', 'ثلاثة', 'u', 'm3'),
    ];
    const other = enqueueChatMessage('c2', 'غيرها', 'u');
    const send = vi.fn(async () => {
      const status = failures.shift();
      if (status) throw Object.assign(new Error('refused'), { status });
    });

    const flush = flushChatMessages('c1', send);
    if (expected.fails) await expect(flush).rejects.toMatchObject({ status: expected.fails });
    else await expect(flush).resolves.toEqual(expected.sent.map((i) => messages[i].id));

    expect(send.mock.calls[0]).toEqual(['واحد', 'm1']);
    if (send.mock.calls[1]) expect(send.mock.calls[1]).toEqual(['اثنان', messages[1].id]);
    expect(pendingChatMessages('c1').map((m) => m.id)).toEqual(expected.left.map((i) => messages[i].id));
    expect(pendingChatMessages('c2')).toEqual([other]);
  });
});
