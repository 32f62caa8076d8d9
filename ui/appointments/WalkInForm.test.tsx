import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { toast } from 'react-toastify';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { pendingStaffEntries } from '../core/offline/outbox';
import { type WalkInEntry } from './outboxKinds';
import { readRefusals } from '../core/offline/refusals';
import { createPortalQueryClient, persistOptions } from '../core/queryClient';
import type { Workspace } from '../core/records';
import type { WalkInBody } from '../core/offline/optimistic';
import { holdSessionToken } from '../core/sessionToken';
import { WalkInForm, walkInTexts } from './WalkInForm';

const workspace: Workspace = {
  staff: { role: 'secretary', name: 'نور' },
  doctor: { id: 5, name: 'د. سامر', clinics: [{ id: 12, name: 'عيادة المزة' }] },
};

type Reply = { status: number; body?: unknown } | 'no network' | Promise<Response>;
let fetchMock: Mock<(path: string, init?: RequestInit) => Promise<Response>>;
let replies: Record<string, (path: string, init?: RequestInit) => Reply>;

function respond(reply: Reply): Promise<Response> {
  if (reply === 'no network') return Promise.reject(new TypeError('Failed to fetch'));
  if (reply instanceof Promise) return reply;
  return Promise.resolve(new Response(JSON.stringify(reply.body ?? {}), { status: reply.status }));
}

beforeEach(() => {
  vi.useFakeTimers();
  holdSessionToken('tok');
  replies = {
    '/api/portal/patient-suggestions': () => ({ status: 200, body: { data: [] } }),
    '/api/appointments/walk-in': () => ({ status: 201, body: { data: {} } }),
  };
  fetchMock = vi.fn((path: string, init?: RequestInit) => {
    const key = Object.keys(replies).find((prefix) => path.startsWith(prefix));
    if (!key) throw new Error(`unexpected request ${path}`);
    const signal = init?.signal;
    return new Promise<Response>((resolve, reject) => {
      signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      respond(replies[key](path, init)).then(resolve, reject);
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  holdSessionToken('');
  window.localStorage.clear();
});

function openForm(draft?: WalkInBody) {
  const props = { refresh: vi.fn(async () => {}), onPendingActionsChange: vi.fn(), onClose: vi.fn() };
  // Under the providers of the running program: the query client kept in local storage.
  render(
    <PersistQueryClientProvider client={createPortalQueryClient()} persistOptions={persistOptions}>
      <WalkInForm workspace={workspace} draft={draft} {...props} />
    </PersistQueryClientProvider>,
  );
  return props;
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const suggestionRequests = () =>
  fetchMock.mock.calls.filter(([path]) => path.startsWith('/api/portal/patient-suggestions')).map(([path]) => new URL(path, 'http://x').searchParams.get('query'));

async function type(label: string, value: string) {
  await act(async () => {
    fireEvent.change(field(label), { target: { value } });
  });
}

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('looking up earlier visitors', () => {
  it('one character sends nothing; a second sends one request 300 ms after the last keystroke', async () => {
    openForm();
    await type('رقم الهاتف (مطلوب)', '0');
    await wait(1_000);
    expect(suggestionRequests()).toEqual([]);
    await type('رقم الهاتف (مطلوب)', '09');
    await wait(299);
    expect(suggestionRequests()).toEqual([]);
    await wait(1);
    expect(suggestionRequests()).toEqual(['09']);
  });

  it('a form opened filled (booking a refused walk-in again) searches for its visitor at once, as any opening', async () => {
    replies['/api/portal/patient-suggestions'] = () => ({ status: 200, body: { data: [{ patientName: 'هبة منصور', patientPhone: '0933200002' }] } });
    openForm({ patientName: 'هبة', patientPhone: '0933200002', clinicId: 12, appointmentDate: '2025-05-17', appointmentTime: '10:00' });
    await wait(300);
    expect(suggestionRequests()).toEqual(['0933200002']);
    expect(screen.getByText('هبة منصور').closest('button')).toBeTruthy();
  });

  it('typing quickly sends one request, for the final text; a phone of spaces searches by name', async () => {
    openForm();
    await type('اسم الزائر', 'هـ');
    await type('اسم الزائر', 'هبة');
    await type('رقم الهاتف (مطلوب)', '   ');
    await wait(200);
    await type('اسم الزائر', 'هبة م');
    await wait(300);
    expect(suggestionRequests()).toEqual(['هبة م']);
  });

  it('an answer to an older text never replaces the list of a newer one', async () => {
    let releaseOld!: () => void;
    replies['/api/portal/patient-suggestions'] = (path) => {
      const query = new URL(path, 'http://x').searchParams.get('query');
      const names = query === '093' ? ['قديم'] : ['جديد'];
      const answer = { status: 200, body: { data: names.map((patientName) => ({ patientName, patientPhone: query })) } };
      if (query !== '093') return answer;
      return new Promise<Response>((resolve) => (releaseOld = () => resolve(new Response(JSON.stringify(answer.body)))));
    };
    openForm();
    await type('رقم الهاتف (مطلوب)', '093');
    await wait(300);
    await type('رقم الهاتف (مطلوب)', '0933');
    await wait(300);
    releaseOld();
    await wait(0);
    expect(screen.queryByText('قديم')).toBeNull();
    expect(screen.getByText('جديد')).toBeTruthy();
    expect(fetchMock.mock.calls[0][1]?.signal?.aborted).toBe(true);
  });

  it('offline, nothing is asked and the block is cleared', async () => {
    replies['/api/portal/patient-suggestions'] = () => ({ status: 200, body: { data: [{ patientName: 'هبة منصور', patientPhone: '0933200002' }] } });
    openForm();
    await type('رقم الهاتف (مطلوب)', '0933');
    await wait(300);
    expect(screen.getByText('هبة منصور')).toBeTruthy();
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    await type('رقم الهاتف (مطلوب)', '09332');
    await wait(1_000);
    expect(suggestionRequests()).toEqual(['0933']);
    expect(document.querySelector('.walkin-suggestions')).toBeNull();
  });

  it('a failed search shows its message as the hint; the searching line shows meanwhile', async () => {
    let fail!: () => void;
    replies['/api/portal/patient-suggestions'] = () =>
      new Promise<Response>((resolve) => (fail = () => resolve(new Response('{}', { status: 500 }))));
    openForm();
    await type('رقم الهاتف (مطلوب)', '0933');
    await wait(300);
    expect(screen.getByText('جاري البحث عن زيارات سابقة...')).toBeTruthy();
    fail();
    await wait(0);
    expect(screen.queryByText('جاري البحث عن زيارات سابقة...')).toBeNull();
    expect(screen.getByText('حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.')).toBeTruthy();
  });

  it('choosing a suggestion fills the form, keeps typed notes, and searches again when the phone changed', async () => {
    replies['/api/portal/patient-suggestions'] = () => ({
      status: 200,
      body: { data: [{ patientName: 'هبة منصور', patientPhone: '0933200002', patientAge: 30, patientGender: 'female', patientNotes: 'قديمة', lastVisitLabel: 'آخر زيارة' }] },
    });
    openForm();
    await type('ملاحظات الزائر', 'ألم في الرأس');
    await type('رقم الهاتف (مطلوب)', '0933');
    await wait(300);
    await act(async () => {
      fireEvent.click(screen.getByText('هبة منصور').closest('button')!);
    });
    expect([field('اسم الزائر').value, field('رقم الهاتف (مطلوب)').value, field('العمر').value, field('الجنس').value]).toEqual([
      'هبة منصور',
      '0933200002',
      '30',
      'female',
    ]);
    expect(field('ملاحظات الزائر').value).toBe('ألم في الرأس');
    expect(screen.getByText('تم تعبئة بيانات الزائر من آخر زيارة.')).toBeTruthy();
    await wait(300);
    expect(suggestionRequests()).toEqual(['0933', '0933200002']);
    expect(screen.queryByText('تم تعبئة بيانات الزائر من آخر زيارة.')).toBeNull();
  });
});

describe('submitting', () => {
  async function fillAndSubmit() {
    await type('اسم الزائر', 'سامي درويش');
    await type('رقم الهاتف (مطلوب)', '0933200001');
    await type('التاريخ', '2025-05-17');
    await type('الوقت', '16:30');
    await act(async () => {
      fireEvent.submit(field('اسم الزائر').form!);
    });
    await wait(0);
  }

  const walkInBodies = () =>
    fetchMock.mock.calls.filter(([path]) => path === '/api/appointments/walk-in').map(([, init]) => JSON.parse(String(init!.body)));

  it.each([
    ['a JSON answer', null],
    ['an answer that is not JSON: only the status counts', 'Created'],
  ])('online and accepted, %s: refresh and close, no toast, nothing queued', async (_case, text) => {
    if (text !== null) replies['/api/appointments/walk-in'] = () => Promise.resolve(new Response(text, { status: 201 }));
    const info = vi.spyOn(toast, 'info');
    const error = vi.spyOn(toast, 'error');
    const props = openForm();
    await fillAndSubmit();
    expect(walkInBodies()).toHaveLength(1);
    expect(props.refresh).toHaveBeenCalledOnce();
    expect(props.onClose).toHaveBeenCalledOnce();
    expect(info).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
    expect(pendingStaffEntries()).toEqual([]);
  });

  it.each([
    ['offline: queued without a request', 'offline'],
    ['no answer: queued with the request id of the lost request', 'no network'],
  ] as const)('%s', async (_case, how) => {
    const info = vi.spyOn(toast, 'info').mockImplementation(() => 'id');
    if (how === 'offline') vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    else replies['/api/appointments/walk-in'] = () => 'no network';
    const props = openForm();
    await fillAndSubmit();
    const [entry] = pendingStaffEntries() as WalkInEntry[];
    expect(entry).toMatchObject({ type: 'staff.appointment.walkIn', data: { patientName: 'سامي درويش', clinicId: 12 } });
    expect(walkInBodies().map((body) => body.clientRequestId)).toEqual(how === 'offline' ? [] : [entry.data.clientRequestId]);
    expect(props.onPendingActionsChange).toHaveBeenCalledOnce();
    expect(info).toHaveBeenCalledWith('تم حفظ حجز الزائر بدون إنترنت. سيظهر في التقويم وسيتم إرساله تلقائياً عند عودة الاتصال.');
    expect(props.onClose).toHaveBeenCalledOnce();
    expect(props.refresh).not.toHaveBeenCalled();
  });

  it('refused: the Arabic sentence in an error toast; the form stays open with its values', async () => {
    const error = vi.spyOn(toast, 'error').mockImplementation(() => 'id');
    replies['/api/appointments/walk-in'] = () => ({ status: 409, body: { error: 'This appointment slot is already booked' } });
    const props = openForm();
    await fillAndSubmit();
    expect(error).toHaveBeenCalledWith('هذا الوقت محجوز مسبقاً. اختر وقتاً آخر.');
    expect(props.onClose).not.toHaveBeenCalled();
    expect(field('الوقت').value).toBe('16:30');
    expect(pendingStaffEntries()).toEqual([]);
    expect((screen.getByRole('button', { name: 'إضافة موعد' }) as HTMLButtonElement).disabled).toBe(false);
  });

  const submitAgain = async () => {
    await act(async () => {
      fireEvent.submit(field('اسم الزائر').form!);
    });
    await wait(0);
  };

  it('a gateway 502 (the booking may be stored behind it): queued under the request id already sent, never sent again under a new one', async () => {
    const info = vi.spyOn(toast, 'info').mockImplementation(() => 'id');
    const error = vi.spyOn(toast, 'error').mockImplementation(() => 'id');
    replies['/api/appointments/walk-in'] = () =>
      Promise.resolve(new Response('Bad Gateway', { status: 502, headers: { 'Content-Type': 'text/plain' } }));
    const props = openForm();
    await fillAndSubmit();
    const [entry] = pendingStaffEntries() as WalkInEntry[];
    expect(walkInBodies().map((body) => body.clientRequestId)).toEqual([entry?.data.clientRequestId]);
    expect(error).not.toHaveBeenCalled();
    expect(info).toHaveBeenCalledOnce();
    expect(props.onClose).toHaveBeenCalledOnce();
  });

  it.each([
    ['the service failed (500)', { status: 500, body: { error: 'Internal error' } }, null, 'same'],
    ['the slot was taken (409)', { status: 409, body: { error: 'This appointment slot is already booked' } }, null, 'same'],
    ['the time was changed after a refusal', { status: 409, body: { error: 'This appointment slot is already booked' } }, ['الوقت', '16:45'], 'new'],
    ['the name was changed after a refusal', { status: 500, body: {} }, ['اسم الزائر', 'سامي درويش الثاني'], 'new'],
  ] as const)('submitting the same booking again keeps its request id; a changed one gets a new id: %s', async (_case, answer, change, expected) => {
    replies['/api/appointments/walk-in'] = () => answer;
    vi.spyOn(toast, 'error').mockImplementation(() => 'id');
    openForm();
    await fillAndSubmit();
    if (change) await type(change[0], change[1]);
    await submitAgain();
    await submitAgain();
    const [first, second, third] = walkInBodies().map((body) => body.clientRequestId);
    expect(second === first).toBe(expected === 'same');
    expect(third).toBe(second);
  });

  it('reads "جاري الإضافة..." and is disabled while the booking is sent', async () => {
    let answer!: () => void;
    replies['/api/appointments/walk-in'] = () => new Promise<Response>((resolve) => (answer = () => resolve(new Response('{}', { status: 201 }))));
    openForm();
    await fillAndSubmit();
    const busy = screen.getByRole('button', { name: 'جاري الإضافة...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    answer();
    await wait(0);
  });

  describe('a booking on its way when the desk closes the form', () => {
    /** The form as the board opens and closes it: one flag, a fresh form at each opening. */
    function openOnBoard() {
      const props = { refresh: vi.fn(async () => {}), onPendingActionsChange: vi.fn() };
      function Board() {
        const [open, setOpen] = useState(true);
        return open ? (
          <WalkInForm workspace={workspace} {...props} onClose={() => setOpen(false)} />
        ) : (
          <button type="button" onClick={() => setOpen(true)}>
            إضافة حجز زائر
          </button>
        );
      }
      render(
        <PersistQueryClientProvider client={createPortalQueryClient()} persistOptions={persistOptions}>
          <Board />
        </PersistQueryClientProvider>,
      );
      return props;
    }

    it.each<[string, Reply, { refreshed: number; queued: number; refused: number }]>([
      ['stored', { status: 201, body: { data: {} } }, { refreshed: 1, queued: 0, refused: 0 }],
      ['lost on the way back', 'no network', { refreshed: 0, queued: 1, refused: 0 }],
      ['refused', { status: 409, body: { error: 'This appointment slot is already booked' } }, { refreshed: 0, queued: 0, refused: 1 }],
    ])('says closing does not cancel it; its answer (%s) leaves the next form alone', async (_case, reply, expected) => {
      vi.spyOn(toast, 'info').mockImplementation(() => 'id');
      const error = vi.spyOn(toast, 'error').mockImplementation(() => 'id');
      let answer!: () => void;
      replies['/api/appointments/walk-in'] = () => new Promise<Response>((resolve, reject) => (answer = () => respond(reply).then(resolve, reject)));
      const props = openOnBoard();
      await fillAndSubmit();
      expect(screen.getByText(walkInTexts.leavingNote)).toBeTruthy();
      expect(screen.queryByRole('button', { name: 'إلغاء' })).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: walkInTexts.closeWhileSending }));
      expect(screen.queryByRole('dialog')).toBeNull();

      fireEvent.click(screen.getByRole('button', { name: 'إضافة حجز زائر' }));
      await type('اسم الزائر', 'هبة');
      answer();
      await wait(0);
      expect(field('اسم الزائر').value).toBe('هبة');
      expect(screen.getByRole('button', { name: 'إلغاء' })).toBeTruthy();
      expect(props.refresh).toHaveBeenCalledTimes(expected.refreshed);
      expect(pendingStaffEntries()).toHaveLength(expected.queued);
      // A refusal of a booking whose form is gone is kept for the refusal card, to book it again.
      const refusals = readRefusals();
      expect(refusals).toHaveLength(expected.refused);
      if (expected.refused) {
        expect(refusals[0]).toMatchObject({ patientName: 'سامي درويش', appointmentTime: '16:30', walkIn: { patientName: 'سامي درويش' } });
        expect(error).toHaveBeenCalledWith('هذا الوقت محجوز مسبقاً. اختر وقتاً آخر.');
        expect(props.onPendingActionsChange).toHaveBeenCalled();
      }
    });
  });
});
