import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Appointment } from '../core/records';
import { DetailsPanel } from './DetailsPanel';

afterEach(cleanup);

const base: Appointment = {
  id: 3,
  status: 'pending',
  patientName: 'رنا العلي',
  patientPhone: '0955100003',
  patientUid: 'demo-patient-3',
  clinicName: 'عيادة المزة',
  clinicAddress: 'المزة',
  patientNotes: '',
};

function shown(appointment: Appointment) {
  render(
    <DetailsPanel
      appointment={appointment}
      start={new Date(2025, 4, 17, 9, 15)}
      whatsAppBusy={false}
      onClose={vi.fn()}
      onChat={vi.fn()}
      onWhatsApp={vi.fn()}
      onStatusAction={vi.fn()}
    />,
  );
  return [...document.querySelectorAll('.appointment-actions > *')].map((node) => node.textContent);
}

describe('the actions of the details panel', () => {
  it.each<[string, Partial<Appointment>, string[]]>([
    ['pending, with a phone and an account', {}, ['محادثة المريض', 'التواصل عبر واتساب', 'تأكيد الموعد', 'إنجاز الموعد', 'إلغاء الموعد']],
    ['confirmed', { status: 'confirmed' }, ['محادثة المريض', 'التواصل عبر واتساب', 'إنجاز الموعد', 'إلغاء الموعد']],
    ['completed: no WhatsApp', { status: 'completed' }, ['محادثة المريض', 'تأكيد الموعد', 'إلغاء الموعد']],
    ['cancelled: no WhatsApp', { status: 'cancelled' }, ['محادثة المريض', 'تأكيد الموعد', 'إنجاز الموعد']],
    ['pending without a phone: no WhatsApp', { patientPhone: '' }, ['محادثة المريض', 'تأكيد الموعد', 'إنجاز الموعد', 'إلغاء الموعد']],
    [
      'a guest booking: the note in place of the chat',
      { patientUid: '', isGuest: true, status: 'confirmed' },
      ['محادثة المريض غير مدعومة لحجوزات الزوار', 'التواصل عبر واتساب', 'إنجاز الموعد', 'إلغاء الموعد'],
    ],
  ])('%s', (_case, overrides, actions) => {
    expect(shown({ ...base, ...overrides })).toEqual(actions);
  });
});

describe('the facts', () => {
  it('pills for a queued guest booking; the clinic address when it has no name; the notes placeholder', () => {
    shown({ ...base, isGuest: true, pendingSync: true, clinicName: '' });
    expect([...document.querySelectorAll('.appointment-facts .status-pill')].map((pill) => [pill.textContent, pill.className])).toEqual([
      ['زائر', 'status-pill status-pending'],
      ['بانتظار المزامنة', 'status-pill status-completed'],
    ]);
    expect(screen.getByText('المزة')).toBeTruthy();
    expect(screen.getByText('لا يوجد ملاحظات')).toBeTruthy();
    expect(screen.getByText('0955100003').getAttribute('dir')).toBe('ltr');
  });

  it('the date and time of the event in the Arabic (Syria) locale', () => {
    shown(base);
    const start = new Date(2025, 4, 17, 9, 15);
    expect(screen.getByText(start.toLocaleDateString('ar-SY', { dateStyle: 'long' }))).toBeTruthy();
    expect(screen.getByText(start.toLocaleTimeString('ar-SY', { timeStyle: 'short' })).getAttribute('dir')).toBe('ltr');
  });
});
