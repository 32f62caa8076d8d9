import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import type { Appointment, Workspace } from '../core/records';
import { OverviewPage } from './OverviewPage';
import { ReadinessPage } from './ReadinessPage';

afterEach(cleanup);

const appointments: Appointment[] = [
  {
    id: 1,
    status: 'pending',
    appointmentDate: '2030-01-02',
    appointmentTime: '09:00',
    patientName: 'سامي درويش',
    isGuest: true,
    patientPhone: '0933200001',
    clinicName: 'عيادة المزة',
    patientNotes: 'حجز من الموقع',
    createdAt: '2029-12-30T10:00:00.000Z',
  },
  { id: 2, status: 'postponed', appointmentDate: 'بعد العيد', appointmentTime: '10:00', patientName: 'ليلى حداد' },
  { id: 3, status: 'completed', appointmentDate: '2030-01-01', appointmentTime: '09:00', patientName: 'منجز' },
];

function workspace(overrides: Partial<Workspace> = {}, role = 'doctor'): Workspace {
  return {
    staff: { role, name: 'نور الهدى' },
    doctor: { id: 1, name: 'د. سامر', bio: 'نبذة', phone: '0944', consultationFee: 0, publicationStatus: 'approved', clinics: [{ id: 1, name: 'المزة' }] },
    metrics: { totalAppointments: 45, todayAppointments: 3, pendingAppointments: 7, guestPendingAppointments: 2 },
    appointments,
    ...overrides,
  };
}

function show(page: React.ReactNode) {
  return render(<MemoryRouter>{page}</MemoryRouter>);
}

describe('overview page', () => {
  it('greets the signed-in person and shows the four counters with their decorations', () => {
    const { container } = show(<OverviewPage workspace={workspace()} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('مرحباً نور الهدى');
    const cards = [...container.querySelectorAll('.metric-card')];
    expect(cards.map((card) => [card.className, card.querySelector('span')?.textContent, card.querySelector('strong')?.textContent])).toEqual([
      ['metric-card metric-card-primary', 'كل المواعيد', '45'],
      ['metric-card metric-card-success', 'مواعيد اليوم', '3'],
      ['metric-card needs-call', 'تحتاج تأكيد', '7'],
      ['metric-card metric-card-soft', 'حجوزات زوار', '2'],
    ]);
    expect(container.querySelectorAll('.metric-bars > span')).toHaveLength(3);
    for (const decoration of ['metric-sparkline', 'metric-bars', 'metric-pulse', 'metric-dotline']) {
      expect(container.querySelector(`.${decoration}`)?.getAttribute('aria-hidden')).toBe('true');
    }
  });

  it('marks the readiness items: published ok, a fee of 0 needing action', () => {
    const { container } = show(<OverviewPage workspace={workspace()} />);
    const items = [...container.querySelectorAll('.readiness-item')];
    expect(items.map((item) => [item.querySelector('strong')?.textContent, item.classList.contains('is-ok')])).toEqual([
      ['ظهور الطبيب للمرضى', true],
      ['بيانات الملف', false],
      ['العيادات', true],
      ['الورديات', false],
    ]);
  });

  it('lists open appointments with the guest pill, the raw unknown status and the stored unreadable date', () => {
    const { container } = show(<OverviewPage workspace={workspace()} />);
    const rows = [...container.querySelectorAll('.appointment-row')];
    expect(rows).toHaveLength(2);
    const byName = (name: string) => rows.find((row) => row.textContent?.includes(name)) as HTMLElement;
    expect(within(byName('سامي درويش')).getByText('زائر').className).toBe('status-pill status-pending');
    expect(within(byName('سامي درويش')).getByText('قيد التأكيد')).toBeTruthy();
    expect(within(byName('ليلى حداد')).queryByText('زائر')).toBeNull();
    expect(within(byName('ليلى حداد')).getByText('postponed').className).toBe('status-pill status-postponed');
    expect(within(byName('ليلى حداد')).getByText('بعد العيد - 10:00')).toBeTruthy();
  });

  it('expands one row at a time; a row without clinic and notes shows only the booking line', () => {
    const { container } = show(<OverviewPage workspace={workspace()} />);
    const row = (name: string) =>
      [...container.querySelectorAll<HTMLElement>('.appointment-row')].find((r) => r.textContent?.includes(name))!;
    fireEvent.click(row('سامي درويش'));
    let details = row('سامي درويش').querySelector('.appointment-row-details')!;
    expect([...details.children].map((line) => line.textContent?.split(':')[0])).toEqual(['العيادة', 'ملاحظات', 'تاريخ الحجز']);
    expect(row('سامي درويش').getAttribute('aria-expanded')).toBe('true');

    fireEvent.click(row('ليلى حداد'));
    expect(row('سامي درويش').querySelector('.appointment-row-details')).toBeNull();
    details = row('ليلى حداد').querySelector('.appointment-row-details')!;
    expect([...details.children].map((line) => line.textContent?.split(':')[0])).toEqual(['تاريخ الحجز']);

    fireEvent.keyDown(row('ليلى حداد'), { key: 'Enter' });
    expect(container.querySelector('.appointment-row-details')).toBeNull();
  });

  it('without open appointments says so, and links to the board', () => {
    show(<OverviewPage workspace={workspace({ appointments: [appointments[2]] })} />);
    expect(screen.getByText('لا توجد مواعيد قادمة حالياً.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'عرض الكل' }).getAttribute('href')).toBe('/dashboard/appointments');
  });
});

describe('readiness page', () => {
  it('a secretary sees the note and the same steps with their links; a doctor never sees the note', () => {
    const secretary = show(<ReadinessPage workspace={workspace({}, 'secretary')} />);
    expect(screen.getByText('ملاحظة للسكرتيرة')).toBeTruthy();
    const links = () => screen.getAllByRole('link').map((link) => [link.textContent, link.getAttribute('href')]);
    const secretaryLinks = links();
    secretary.unmount();

    show(<ReadinessPage workspace={workspace()} />);
    expect(screen.queryByText('ملاحظة للسكرتيرة')).toBeNull();
    expect(links()).toEqual(secretaryLinks);
    expect(secretaryLinks).toEqual([
      ['التواصل مع الدعم', '/dashboard/chats'],
      ['تحديث الملف', '/dashboard/profile'],
      ['إضافة موقع الخريطة', '/dashboard/clinics'],
      ['إضافة ورديات', '/dashboard/shifts'],
    ]);
  });

  it('draws each step as a card marked done or needing action', () => {
    const { container } = show(<ReadinessPage workspace={workspace()} />);
    const cards = [...container.querySelectorAll('.readiness-steps > .readiness-item')];
    expect(cards.map((card) => [card.querySelector('strong')?.textContent, card.classList.contains('is-ok')])).toEqual([
      ['الملف المهني', false],
      ['العيادة والعنوان', false],
      ['الورديات', false],
      ['موافقة الإدارة', true],
    ]);
    expect(cards.every((card) => card.classList.contains('glass-panel'))).toBe(true);
  });
});
