import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Workspace } from '../core/records';
import { holdSessionToken } from '../core/sessionToken';
import { AppointmentBoard } from './AppointmentBoard';

const today = new Date();
const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
const workspace: Workspace = {
  staff: { role: 'secretary', name: 'نور' },
  doctor: { id: 5, name: 'د. سامر', clinics: [{ id: 1, name: 'عيادة المزة' }] },
  appointments: [{ id: 41, status: 'pending', patientName: 'عمر الشامي', appointmentDate: day, appointmentTime: '10:00', statusNote: '' }],
};

/** Status changes wait for the test to answer them; `answers` lists the waiting ones in order. */
function heldStatusChanges() {
  const answers: Array<{ body: unknown; answer: (status: number) => void }> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (_path: string, init?: RequestInit) =>
        new Promise<Response>((resolve) => {
          answers.push({ body: JSON.parse(String(init?.body)), answer: (status) => resolve(new Response('{}', { status })) });
        }),
    ),
  );
  return answers;
}

function showBoard() {
  const refresh = vi.fn(async () => {});
  render(
    <MemoryRouter initialEntries={['/dashboard/appointments']}>
      <AppointmentBoard workspace={workspace} refresh={refresh} pendingActions={[]} onPendingActionsChange={() => {}} />
    </MemoryRouter>,
  );
  return refresh;
}

const statusDialog = () => screen.queryByRole('dialog');

async function openStatusDialog(action: string) {
  const panel = document.querySelector('.appointment-details') as HTMLElement;
  fireEvent.click(within(panel).getByRole('button', { name: action }));
  return screen.findByRole('dialog');
}

beforeEach(() => {
  holdSessionToken('tok');
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
});

afterEach(() => {
  cleanup();
  holdSessionToken('');
  window.localStorage.clear();
});

// The board lays out its calendar in jsdom, which takes seconds on a busy machine.
describe('status dialogs on the board', { timeout: 30_000 }, () => {
  it('a slow save cancelled by the desk neither locks the next dialog nor closes it when its answer comes', async () => {
    const answers = heldStatusChanges();
    const refresh = showBoard();
    fireEvent.click(await screen.findByText(/عمر الشامي/, { selector: '.rbc-event-content' }));

    const first = await openStatusDialog('تأكيد الموعد');
    fireEvent.click(within(first).getByRole('button', { name: 'حفظ التحديث' }));
    await waitFor(() => expect(answers).toHaveLength(1));
    fireEvent.click(within(first).getByRole('button', { name: 'إلغاء' }));
    expect(statusDialog()).toBeNull();

    const second = await openStatusDialog('إلغاء الموعد');
    const save = within(second).getByRole('button', { name: 'حفظ التحديث' }) as HTMLButtonElement;
    expect(save.disabled).toBe(false);

    // The first answer arrives: that change was saved, but the dialog open now is another one.
    await act(async () => answers[0].answer(200));
    await waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    expect(statusDialog()).toBe(second);
    expect(within(second).getByRole('heading').textContent).toBe('إلغاء الموعد');

    fireEvent.change(within(second).getByRole('textbox'), { target: { value: 'اعتذر المريض' } });
    fireEvent.click(save);
    await waitFor(() => expect(answers).toHaveLength(2));
    expect(answers[1].body).toMatchObject({ status: 'cancelled', statusNote: 'اعتذر المريض' });
    await act(async () => answers[1].answer(200));
    await waitFor(() => expect(statusDialog()).toBeNull());
  });
});
