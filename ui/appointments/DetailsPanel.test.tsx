import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Appointment } from '../core/records';
import { DetailsPanel, PANEL_UNDER_CALENDAR } from './DetailsPanel';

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

function shown(appointment: Appointment, onClose = vi.fn()) {
  render(
    <DetailsPanel
      appointment={appointment}
      start={new Date(2025, 4, 17, 9, 15)}
      whatsAppBusy={false}
      onClose={onClose}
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

describe('where the panel stands under the calendar', () => {
  /** A window as wide as `narrow` says, with the chosen event focused as a click leaves it. */
  function chosenAt(narrow: boolean) {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: narrow && query === PANEL_UNDER_CALENDAR, media: query }));
    // jsdom lays nothing out and has no scrollIntoView: the panel's call is recorded.
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    const event = document.body.appendChild(document.createElement('div'));
    event.tabIndex = 0;
    event.focus();
    const onClose = vi.fn();
    shown(base, onClose);
    return { scrolled, event, onClose, panel: document.querySelector('.appointment-details')! };
  }

  afterEach(() => {
    document.body.replaceChildren();
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it('narrow: the panel scrolls into view and takes the focus; closing gives it back to the chosen event', () => {
    const { scrolled, event, onClose, panel } = chosenAt(true);
    expect(scrolled).toEqual([panel]);
    expect(document.activeElement).toBe(panel);
    fireEvent.click(screen.getByRole('button', { name: 'إغلاق' }));
    expect(onClose).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(event);
  });

  it('wide: the panel stands beside the calendar, in view; the focus stays where it was', () => {
    const { scrolled, event } = chosenAt(false);
    expect(scrolled).toEqual([]);
    expect(document.activeElement).toBe(event);
  });
});
