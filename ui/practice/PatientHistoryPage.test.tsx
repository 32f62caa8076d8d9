import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Appointment, Workspace } from '../core/records';
import { PatientHistoryPage } from './PatientHistoryPage';
import { PATIENT_ROW_PX } from './PatientList';

afterEach(cleanup);

function workspaceOf(appointments: Appointment[] | undefined): Workspace {
  return { staff: { role: 'secretary', name: 'نور' }, doctor: { id: 1, name: 'د. سامر' }, appointments };
}

const visits: Appointment[] = [
  {
    id: 1,
    status: 'pending',
    appointmentDate: '2030-01-05',
    appointmentTime: '09:00',
    patientName: 'ليلى حداد',
    patientPhone: '0955 100 001',
    clinicName: '',
    clinicAddress: 'المزة، شارع الجلاء',
    patientNotes: 'سطر أول\nسطر ثان',
  },
  {
    id: 2,
    status: 'completed',
    appointmentDate: '2030-01-01',
    appointmentTime: '10:30',
    patientName: 'ليلى حداد',
    patientPhone: '0955100001',
  },
  { id: 3, status: 'confirmed', appointmentDate: '2030-01-03', appointmentTime: '12:00', patientName: 'عمر الشامي', patientPhone: '0955100002', clinicName: 'عيادة جرمانا' },
];

const search = () => screen.getByPlaceholderText('اكتب اسم المريض أو رقم الهاتف...');
const patientCards = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('.history-patient-card')];
const visitCards = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('.history-visit-card')];

describe('patient history page', () => {
  it('groups every visit by patient, newest visit first, and asks for a choice', () => {
    const { container } = render(<PatientHistoryPage workspace={workspaceOf(visits)} />);
    expect(patientCards(container).map((card) => card.textContent)).toEqual([
      'ليلى حداد0955 100 0012 زيارة',
      'عمر الشامي09551000021 زيارة',
    ]);
    expect(screen.getByText('يرجى تحديد مريض')).toBeTruthy();
    expect(visitCards(container)).toHaveLength(0);
  });

  it("shows a selected patient's visits newest first, with the history labels, address fallback and notes", () => {
    const { container } = render(<PatientHistoryPage workspace={workspaceOf(visits)} />);
    fireEvent.click(patientCards(container)[0]);
    expect(patientCards(container)[0].className).toContain('is-selected');
    expect(patientCards(container)[0].querySelector('.status-pill')?.className).toBe('status-pill status-completed');
    expect(patientCards(container)[1].querySelector('.status-pill')?.className).toBe('status-pill status-confirmed');

    const [newest, older] = visitCards(container);
    expect(newest.textContent).toContain('2030-01-05 · 09:00');
    expect(newest.textContent).toContain('قيد الانتظار');
    expect(newest.textContent).toContain('المزة، شارع الجلاء');
    expect(newest.querySelector('.history-notes p')?.textContent).toBe('سطر أول\nسطر ثان');
    expect(older.textContent).toContain('منجز');
    expect(older.textContent).toContain('العيادة غير محددة');
    expect(older.textContent).toContain('لا توجد ملاحظات مسجلة.');
  });

  it('keeps the selection through query changes; a query that excludes the patient leaves the visit column empty', () => {
    const { container } = render(<PatientHistoryPage workspace={workspaceOf(visits)} />);
    fireEvent.click(patientCards(container)[0]);
    fireEvent.change(search(), { target: { value: 'عمر' } });
    expect(patientCards(container).map((card) => card.querySelector('strong')?.textContent)).toEqual(['عمر الشامي']);
    expect(visitCards(container)).toHaveLength(0);
    expect(screen.queryByText('يرجى تحديد مريض')).toBeNull();

    fireEvent.change(search(), { target: { value: '100 001' } });
    expect(visitCards(container)).toHaveLength(2);
    expect(patientCards(container)[0].className).toContain('is-selected');
  });

  it.each([
    ['a query without match', visits, 'زينب', 'لا توجد زيارات مطابقة لهذا البحث.'],
    ['a Workspace without appointments', undefined, '', 'لا توجد زيارات مسجلة.'],
  ])('%s says so', (_case, appointments, query, sentence) => {
    render(<PatientHistoryPage workspace={workspaceOf(appointments)} />);
    fireEvent.change(search(), { target: { value: query } });
    expect(screen.getByText(sentence)).toBeTruthy();
  });

  it('draws thousands of patients as a window, reaches the last by scrolling, and starts at the top on a new query', () => {
    const many: Appointment[] = Array.from({ length: 3000 }, (_, i) => ({
      id: i + 1,
      status: 'completed',
      appointmentDate: '2030-01-01',
      appointmentTime: '09:00',
      patientName: `مريض رقم ${i}`,
      patientPhone: `09${String(i).padStart(8, '0')}`,
    }));
    const { container } = render(<PatientHistoryPage workspace={workspaceOf(many)} />);
    const list = container.querySelector<HTMLElement>('.history-patient-list')!;
    const inner = list.firstElementChild as HTMLElement;
    expect(inner.style.height).toBe(`${3000 * PATIENT_ROW_PX - 12}px`);
    expect(patientCards(container).length).toBeLessThan(40);

    list.scrollTop = 2999 * PATIENT_ROW_PX;
    fireEvent.scroll(list);
    const last = patientCards(container).at(-1)!;
    expect(last.querySelector('strong')?.textContent).toBe('مريض رقم 2999');
    expect(patientCards(container).length).toBeLessThan(40);
    fireEvent.click(last);
    expect(visitCards(container)).toHaveLength(1);

    fireEvent.change(search(), { target: { value: 'رقم 1' } });
    expect(list.scrollTop).toBe(0);
    expect(inner.style.paddingTop).toBe('0px');
  });
});
