import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ToastContainer } from 'react-toastify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Clinic, Workspace } from '../core/records';
import { ClinicsPage } from './ClinicsPage';

const mazzeh: Clinic = { id: 7, name: 'عيادة المزة', governorate: 'دمشق', address: 'المزة، شارع الجلاء', phone: '011', latitude: 33.5, longitude: 36.2 };
const jaramana: Clinic = { id: 8, name: 'عيادة جرمانا', governorate: 'ريف دمشق', address: 'جرمانا', phone: '' };

function workspaceWith(role = 'doctor', clinics: Clinic[] | null = [mazzeh, jaramana]): Workspace {
  const doctor = { id: 1, name: 'د. سامر', ...(clinics ? { clinics } : {}) };
  return { staff: { role, name: 'سامر' }, doctor };
}

type Answer = { status: number; body: unknown } | 'no network';
let answer: Answer;
let sent: { clinics: unknown[] }[];

beforeEach(() => {
  sent = [];
  answer = { status: 200, body: { data: {} } };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string, init?: RequestInit) => {
      expect([path, init?.method]).toEqual(['/api/profile/doctor', 'PATCH']);
      if (answer === 'no network') throw new TypeError('Failed to fetch');
      sent.push(JSON.parse(String(init?.body)));
      return new Response(JSON.stringify(answer.body), { status: answer.status });
    }),
  );
});
afterEach(cleanup);

function show(workspace = workspaceWith()) {
  const refresh = vi.fn(async () => {});
  render(
    <>
      <ToastContainer />
      <ClinicsPage workspace={workspace} refresh={refresh} />
    </>,
  );
  return refresh;
}

const dialog = () => screen.queryByRole('dialog');

function fillNewClinic(editor: HTMLElement) {
  fireEvent.change(within(editor).getByLabelText('اسم العيادة'), { target: { value: 'عيادة حلب' } });
  fireEvent.change(within(editor).getByLabelText('المحافظة'), { target: { value: 'حلب' } });
  fireEvent.change(within(editor).getByLabelText('العنوان بالتفصيل'), { target: { value: 'شارع بارون' } });
}

describe('clinics page', () => {
  it('shows each clinic with its governorate and address, and never its phone', () => {
    show();
    const card = screen.getByRole('heading', { name: 'عيادة المزة' }).closest('article')!;
    expect(card.textContent).toContain('دمشق');
    expect(card.textContent).toContain('المزة، شارع الجلاء');
    expect(card.textContent).not.toContain('011');
  });

  it('a secretary sees the cards without any button', () => {
    show(workspaceWith('secretary'));
    expect(screen.getAllByRole('article')).toHaveLength(2);
    expect(screen.queryAllByRole('button')).toHaveLength(0);
  });

  it.each([[[]], [null]])('with no clinic (%j) says so', (clinics) => {
    show(workspaceWith('doctor', clinics as Clinic[] | null));
    expect(screen.getByText('لا توجد عيادات مضافة حتى الآن.')).toBeTruthy();
  });

  it('adding sends the clinics as they are and the new one without an id, then closes', async () => {
    const refresh = show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة عيادة' }));
    const editor = screen.getByRole('dialog');
    expect(within(editor).getByRole('heading').textContent).toBe('إضافة عيادة جديدة');
    fillNewClinic(editor);
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة عيادة' }));
    await waitFor(() => expect(dialog()).toBeNull());
    expect(sent).toEqual([{ clinics: [mazzeh, jaramana, { name: 'عيادة حلب', governorate: 'حلب', address: 'شارع بارون', phone: '' }] }]);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('the governorate must be chosen before the form can be sent', () => {
    show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة عيادة' }));
    const select = within(screen.getByRole('dialog')).getByLabelText('المحافظة') as HTMLSelectElement;
    expect(select.value).toBe('');
    expect(select.checkValidity()).toBe(false);
    expect(select.options[0].disabled).toBe(true);
  });

  it('editing sends the clinic back with its coordinates, in its place', async () => {
    show();
    fireEvent.click(screen.getAllByRole('button', { name: 'تعديل' })[0]);
    const editor = screen.getByRole('dialog');
    expect(within(editor).getByLabelText('اسم العيادة')).toHaveProperty('value', 'عيادة المزة');
    fireEvent.change(within(editor).getByLabelText('رقم هاتف العيادة'), { target: { value: '' } });
    fireEvent.click(within(editor).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(dialog()).toBeNull());
    expect(sent).toEqual([{ clinics: [{ ...mazzeh, phone: '' }, jaramana] }]);
  });

  it.each([
    ['a refusal', { status: 400, body: { error: 'Invalid request' } }, 'تأكد من البيانات المدخلة ثم حاول مرة أخرى.'],
    ['no answer', 'no network' as const, 'خطأ أثناء الإضافة'],
  ])('after %s the editor stays open with its entries and says why', async (_case, failure, sentence) => {
    answer = failure;
    show();
    fireEvent.click(screen.getByRole('button', { name: 'إضافة عيادة' }));
    fillNewClinic(screen.getByRole('dialog'));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'إضافة عيادة' }));
    expect(await screen.findByText(sentence)).toBeTruthy();
    expect(within(screen.getByRole('dialog')).getByLabelText('اسم العيادة')).toHaveProperty('value', 'عيادة حلب');
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'إضافة عيادة' })).toHaveProperty('disabled', false);
  });

  it('deleting asks first, sends the rest, and reports a clinic with appointments', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    show();
    fireEvent.click(screen.getAllByRole('button', { name: 'حذف' })[1]);
    expect(confirm).toHaveBeenCalledWith('هل أنت متأكد من حذف هذه العيادة؟');
    expect(sent).toEqual([]);

    confirm.mockReturnValue(true);
    answer = { status: 409, body: { error: 'A clinic with appointments cannot be removed' } };
    fireEvent.click(screen.getAllByRole('button', { name: 'حذف' })[1]);
    expect(await screen.findByText('لا يمكن حذف عيادة لديها مواعيد مسجلة.')).toBeTruthy();
    expect(sent).toEqual([{ clinics: [mazzeh] }]);
  });

  it('deleting without an answer says "خطأ أثناء الحذف"', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    answer = 'no network';
    show(workspaceWith('doctor', [mazzeh]));
    fireEvent.click(screen.getByRole('button', { name: 'حذف' }));
    expect(await screen.findByText('خطأ أثناء الحذف')).toBeTruthy();
  });
});
