import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { ToastContainer } from 'react-toastify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OUTBOX_STORAGE_REFUSED, pendingStaffEntries, readOutbox } from '../core/offline/outbox';
import { enqueueShiftsUpdate, type ShiftsUpdateEntry } from './outboxKinds';
import { createPortalQueryClient } from '../core/queryClient';
import type { Shift, Workspace } from '../core/records';
import { WORKSPACE_QUERY_KEY } from '../core/useWorkspace';
import { WeeklySchedulePage } from './WeeklySchedulePage';

const secretary = { userId: 'demo-secretary-1', name: 'نور الهدى', phone: '0944000002' };
const morning: Shift = {
  id: 11,
  clinicId: 7,
  days: ['الأحد', 'الثلاثاء'],
  startTime: '09:00',
  endTime: '13:00',
  secretaries: [{ id: 'demo-secretary-1', name: 'نور الهدى', phone: '0944000002' }],
};
const evening: Shift = { id: 12, clinicId: 99, days: ['السبت'], startTime: '16:00', endTime: '20:00', secretaries: [] };

function workspaceWith(change: { role?: string; clinics?: Workspace['doctor']['clinics']; shifts?: Shift[] } = {}): Workspace {
  return {
    staff: { role: change.role ?? 'doctor', name: 'سامر' },
    doctor: {
      id: 1,
      name: 'د. سامر',
      clinics: change.clinics ?? [{ id: 7, name: 'عيادة المزة' }, { id: '8', name: 'عيادة جرمانا' }],
      shifts: change.shifts ?? [morning, evening],
    },
  };
}

type SaveAnswer = number | 'no network';
let saved: unknown[];
let saveAnswer: SaveAnswer;
/** When set, saves are answered only once it settles. */
let saveGate: Promise<void> | undefined;
let secretaryLoads: number;

function stubService() {
  saved = [];
  secretaryLoads = 0;
  saveAnswer = 200;
  saveGate = undefined;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string, init?: RequestInit) => {
      if (path === '/api/secretaries') {
        secretaryLoads += 1;
        return new Response(JSON.stringify({ data: [secretary, { uid: 'demo-secretary-3', name: 'سلمى', phone: '0944000003' }] }));
      }
      if (path === '/api/profile/doctor' && init?.method === 'PATCH') {
        // A request whose answer is lost was still sent: it is recorded too.
        saved.push(JSON.parse(String(init.body)));
        await saveGate;
        if (saveAnswer === 'no network') throw new TypeError('Failed to fetch');
        if (saveAnswer === 400) return new Response(JSON.stringify({ error: 'Shift days must be valid week days' }), { status: 400 });
        return new Response(JSON.stringify({ data: {} }), { status: saveAnswer });
      }
      return new Response('{}', { status: 404 });
    }),
  );
}

function Desk({ workspace, refresh }: { workspace: Workspace; refresh: () => Promise<void> }) {
  const [pending, setPending] = useState(pendingStaffEntries);
  return (
    <>
      <ToastContainer />
      <WeeklySchedulePage
        workspace={workspace}
        refresh={refresh}
        pendingActions={pending}
        onPendingActionsChange={() => setPending(pendingStaffEntries())}
      />
    </>
  );
}

function show(workspace = workspaceWith(), loadedAt?: number) {
  const refresh = vi.fn(async () => {});
  // Under the providers of the running program: the portal's query client, holding the Workspace
  // loaded at `loadedAt` when given.
  const client = createPortalQueryClient();
  if (loadedAt !== undefined) client.setQueryData(WORKSPACE_QUERY_KEY, workspace, { updatedAt: loadedAt });
  const view = render(
    <QueryClientProvider client={client}>
      <Desk workspace={workspace} refresh={refresh} />
    </QueryClientProvider>,
  );
  return { ...view, refresh };
}

const dialog = () => screen.queryByRole('dialog');
const cards = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('.entity-card')];
const setOnline = (online: boolean) => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);

async function openNew() {
  fireEvent.click(screen.getByRole('button', { name: 'إضافة قالب أسبوعي' }));
  const editor = await screen.findByRole('dialog');
  await waitFor(() => expect(secretaryLoads).toBe(1));
  return editor;
}

function chooseDays(editor: HTMLElement, ...days: string[]) {
  for (const day of days) fireEvent.click(within(editor).getByRole('button', { name: day }));
}

beforeEach(() => {
  localStorage.clear();
  stubService();
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('weekly schedule cards', () => {
  it('reads days in stored order, the clinic or "عيادة مجهولة", the times and the secretaries', () => {
    const { container } = show();
    const [first, second] = cards(container);
    expect(first.querySelector('h3')?.textContent).toBe('الأحد، الثلاثاء');
    expect(first.querySelector('small')?.textContent).toBe('عيادة المزة - يتكرر أسبوعياً');
    expect(first.textContent).toContain('نور الهدى');
    expect(second.querySelector('small')?.textContent).toBe('عيادة مجهولة - يتكرر أسبوعياً');
    expect(second.textContent).toContain('لا توجد سكرتيرات مخصصة لهذا القالب.');
    expect(container.querySelector('.status-pill')).toBeNull();
  });

  it('a secretary sees the cards without any button and loads no secretary list', () => {
    const { container } = show(workspaceWith({ role: 'secretary' }));
    expect(cards(container)).toHaveLength(2);
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    expect(secretaryLoads).toBe(0);
  });

  it('an empty list invites the first template', () => {
    show(workspaceWith({ shifts: [] }));
    expect(screen.getByText('لا يوجد جدول أسبوعي بعد. أضف قالباً واحداً ليظهر للمرضى كل أسبوع.')).toBeTruthy();
  });
});

describe('the template editor', () => {
  it('without a clinic, adding is refused with a toast; editing still opens but cannot be submitted', async () => {
    show(workspaceWith({ clinics: [] }));
    fireEvent.click(screen.getByRole('button', { name: 'إضافة قالب أسبوعي' }));
    expect(await screen.findByText('أضف عيادة أولاً قبل إنشاء قالب أسبوعي.')).toBeTruthy();
    expect(dialog()).toBeNull();

    fireEvent.click(screen.getAllByRole('button', { name: 'تعديل' })[0]);
    const editor = await screen.findByRole('dialog');
    expect(within(editor).getByRole('combobox')).toHaveProperty('value', '');
    expect((within(editor).getByRole('combobox') as HTMLSelectElement).checkValidity()).toBe(false);
  });

  it('adds online: days in the order chosen, a preset, a secretary; a client id; the others unchanged', async () => {
    const { refresh } = show();
    const editor = await openNew();
    chooseDays(editor, 'الخميس', 'الأحد');
    fireEvent.click(within(editor).getByRole('button', { name: /صباحاً/ }));
    fireEvent.click(within(editor).getByRole('checkbox', { name: /سلمى/ }));
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));

    await waitFor(() => expect(dialog()).toBeNull());
    const [{ shifts, clientChangeId }] = saved as { shifts: Shift[]; clientChangeId: string }[];
    expect(clientChangeId).toMatch(/^shifts-\d+-[0-9a-z]+$/);
    expect(shifts.slice(0, 2)).toEqual([morning, evening]);
    expect(shifts[2]).toMatchObject({
      clinicId: 7,
      days: ['الخميس', 'الأحد'],
      startTime: '09:00',
      endTime: '13:00',
      secretaries: [{ id: 'demo-secretary-3', name: 'سلمى', phone: '0944000003' }],
    });
    expect(String(shifts[2].id)).toMatch(/^pending-shift-/);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(readOutbox()).toEqual([]);
  });

  it.each([
    ['no day chosen', [], '09:00', '17:00', 'اختر يوم عمل واحد على الأقل.'],
    ['a start after the end', ['الأحد'], '13:00', '09:00', 'اختر وقت بداية ونهاية صحيحين. وقت البداية يجب أن يكون قبل النهاية.'],
  ])('refuses %s with a toast, sends nothing and stays open', async (_case, days, start, end, refusal) => {
    show();
    const editor = await openNew();
    chooseDays(editor, ...days);
    fireEvent.change(within(editor).getByLabelText('وقت البدء'), { target: { value: start } });
    fireEvent.change(within(editor).getByLabelText('وقت الانتهاء'), { target: { value: end } });
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));
    expect(await screen.findByText(refusal)).toBeTruthy();
    expect(saved).toEqual([]);
    expect(dialog()).not.toBeNull();
  });

  it("keeps the editor open on a refusal and shows the service's worded reason", async () => {
    show();
    saveAnswer = 400;
    const editor = await openNew();
    chooseDays(editor, 'الأحد');
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));
    expect(await screen.findByText('اختر أيام عمل صحيحة من أيام الأسبوع.')).toBeTruthy();
    expect(dialog()).not.toBeNull();
    expect(readOutbox()).toEqual([]);
  });

  it('an answer that comes after its editor was cancelled leaves the editor opened since alone', async () => {
    let answer!: () => void;
    saveGate = new Promise((resolve) => (answer = resolve));
    const { container, refresh } = show();
    await waitFor(() => expect(secretaryLoads).toBe(1));
    fireEvent.click(within(cards(container)[0]).getByRole('button', { name: 'تعديل' }));
    const first = await screen.findByRole('dialog');
    fireEvent.click(within(first).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    fireEvent.click(within(first).getByRole('button', { name: 'إلغاء' }));
    expect(dialog()).toBeNull();

    fireEvent.click(within(cards(container)[1]).getByRole('button', { name: 'تعديل' }));
    const second = await screen.findByRole('dialog');
    answer();
    await waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    expect(dialog()).toBe(second);
    expect((within(second).getByRole('button', { name: 'حفظ التعديل' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps a secretary who left the list on the template it edits', async () => {
    const leaver = { id: 'gone-1', name: 'غادرت', phone: '0999' };
    show(workspaceWith({ shifts: [{ ...morning, secretaries: [...morning.secretaries!, leaver] }] }));
    await waitFor(() => expect(secretaryLoads).toBe(1));
    fireEvent.click(screen.getByRole('button', { name: 'تعديل' }));
    const editor = await screen.findByRole('dialog');
    expect(within(editor).getByRole('checkbox', { name: /نور الهدى/ })).toHaveProperty('checked', true);
    fireEvent.click(within(editor).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect((saved[0] as { shifts: Shift[] }).shifts[0].secretaries).toEqual([
      { id: 'demo-secretary-1', name: 'نور الهدى', phone: '0944000002' },
      leaver,
    ]);
  });
});

describe('offline', () => {
  it.each([
    ['the web view reports offline', 'offline'],
    ['the request gets no answer', 'no network'],
  ])('when %s, the list waits: one entry, the info toast, a pill on every card', async (_case, how) => {
    if (how === 'offline') setOnline(false);
    else saveAnswer = 'no network';
    const { container } = show();
    const editor = await openNew();
    chooseDays(editor, 'الجمعة');
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));

    expect(await screen.findByText('تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.')).toBeTruthy();
    await waitFor(() => expect(dialog()).toBeNull());
    const entries = readOutbox();
    expect(entries).toHaveLength(1);
    expect(entries[0]).toMatchObject({
      type: 'staff.shifts.update',
      endpoint: '/api/profile/doctor',
      summary: 'إضافة قالب أسبوعي من بوابة العمل',
    });
    // A list sent once and queued for its lost answer keeps the change id it was sent with.
    expect(saved).toEqual(how === 'offline' ? [] : [{ shifts: entries[0].type === 'staff.shifts.update' && (entries[0] as ShiftsUpdateEntry).shifts, clientChangeId: entries[0].id }]);
    expect(cards(container)).toHaveLength(3);
    expect(container.querySelectorAll('.status-pill.status-completed')).toHaveLength(3);
    expect(screen.getAllByText('بانتظار المزامنة')).toHaveLength(3);
  });

  it('when storage refuses the list, says so and keeps the editor open', async () => {
    setOnline(false);
    show();
    const editor = await openNew();
    chooseDays(editor, 'الجمعة');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));
    expect(await screen.findByText(OUTBOX_STORAGE_REFUSED)).toBeTruthy();
    expect(dialog()).not.toBeNull();
    expect(screen.queryByText('تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.')).toBeNull();
  });

  it('a second offline change replaces the waiting entry with a list holding both', async () => {
    setOnline(false);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { container } = show();
    const editor = await openNew();
    chooseDays(editor, 'الجمعة');
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));
    await waitFor(() => expect(dialog()).toBeNull());

    fireEvent.click(within(cards(container)[1]).getByRole('button', { name: 'حذف' }));
    expect(await screen.findByText('تم حفظ حذف القالب بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.')).toBeTruthy();
    const entries = readOutbox();
    expect(entries).toHaveLength(1);
    const shifts = (entries[0] as ShiftsUpdateEntry).shifts;
    expect(shifts.map((s) => s.days)).toEqual([morning.days, ['الجمعة']]);
    expect(entries[0]).toMatchObject({ summary: 'حذف قالب أسبوعي من بوابة العمل' });
    expect(saved).toEqual([]);
  });

  it('a save while a list waits takes its place in the queue, built on it, even online', async () => {
    // Sent at once, it could reach the service before the waiting list (already on its way in a
    // replay) and be undone by it; queued in its place, the replay sends the newest list last.
    enqueueShiftsUpdate([morning], '/api/profile/doctor', 'حذف قالب أسبوعي من بوابة العمل');
    const { container } = show();
    expect(cards(container)).toHaveLength(1);
    const editor = await openNew();
    chooseDays(editor, 'الجمعة');
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));
    await waitFor(() => expect(dialog()).toBeNull());

    // Online, the toast says why the list waits; the offline sentence would be untrue.
    expect(await screen.findByText('تم حفظ القالب الأسبوعي. سيُرسل بعد التغييرات المنتظرة.')).toBeTruthy();
    expect(screen.queryByText(/بدون إنترنت/)).toBeNull();
    expect(saved).toEqual([]);
    const entries = readOutbox();
    expect(entries).toHaveLength(1);
    expect((entries[0] as ShiftsUpdateEntry).shifts.map((s) => s.days)).toEqual([morning.days, ['الجمعة']]);
    expect(container.querySelectorAll('.status-pill')).toHaveLength(2);
  });

  it('after a reload that restores a Workspace older than a list the service accepted, builds on that list', async () => {
    const loadedAt = Date.now() - 60_000;
    const stored = workspaceWith({ shifts: [morning, { ...evening, clinicId: 7 }] });
    const first = show(stored, loadedAt);
    fireEvent.click(within(cards(first.container)[0]).getByRole('button', { name: 'تعديل' }));
    let editor = await screen.findByRole('dialog');
    fireEvent.change(within(editor).getByLabelText('وقت البدء'), { target: { value: '08:00' } });
    fireEvent.click(within(editor).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    await waitFor(() => expect(dialog()).toBeNull());

    // The page starts again on the stored copy of the Workspace, loaded before that save, offline.
    cleanup();
    setOnline(false);
    const { container } = show(stored, loadedAt);
    expect(within(cards(container)[0]).getByText('08:00')).toBeTruthy();
    fireEvent.click(within(cards(container)[1]).getByRole('button', { name: 'تعديل' }));
    editor = await screen.findByRole('dialog');
    fireEvent.change(within(editor).getByLabelText('وقت البدء'), { target: { value: '15:00' } });
    fireEvent.click(within(editor).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(dialog()).toBeNull());

    const entries = readOutbox();
    expect(entries).toHaveLength(1);
    expect((entries[0] as ShiftsUpdateEntry).shifts.map((s) => s.startTime)).toEqual(['08:00', '15:00']);
  });
});
