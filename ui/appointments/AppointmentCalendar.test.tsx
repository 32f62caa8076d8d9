import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Appointment } from '../core/records';
import { AppointmentCalendar } from './AppointmentCalendar';
import { appointmentsInView, buildCalendarEvents, type CalendarEvent, type CalendarView } from './calendarEvents';

afterEach(cleanup);

/** A busy stretch around April 2025: every day from February to June, some late in the evening. */
function busyAppointments(): Appointment[] {
  const appointments: Appointment[] = [];
  let id = 0;
  let slot = 0;
  for (let day = new Date(2025, 1, 1); day < new Date(2025, 6, 1); day.setDate(day.getDate() + 1)) {
    const date = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
    for (const time of ['07:30', '09:00', '13:30', '21:45', '23:45']) {
      slot += 1;
      if (slot % 4 === 0) continue;
      id += 1;
      appointments.push({ id, status: id % 4 ? 'confirmed' : 'pending', patientName: `مريض ${id}`, appointmentDate: date, appointmentTime: time });
    }
  }
  return appointments;
}

function Harness({ events, view, date }: { events: CalendarEvent[]; view: CalendarView; date: Date }) {
  return (
    <div style={{ height: 600 }}>
      <AppointmentCalendar events={events} view={view} date={date} onView={() => {}} onNavigate={() => {}} onSelectEvent={() => {}} />
    </div>
  );
}

/** What a person can read in the calendar body: every event, "more" link and agenda row, in order. */
function shownText(container: HTMLElement): string[] {
  return [...container.querySelectorAll('.rbc-event-content, .rbc-show-more, .rbc-agenda-event-cell, .rbc-agenda-time-cell, .rbc-agenda-date-cell, .rbc-agenda-empty')].map(
    (node) => node.textContent ?? '',
  );
}

// Each case lays out the whole calendar in jsdom, which takes seconds of CPU on a machine busy with
// other work; the cases wait for nothing else.
const LAYOUT_TIMEOUT_MS = 30_000;

describe('the board hands the calendar only the events of the visible range', { timeout: LAYOUT_TIMEOUT_MS }, () => {
  const appointments = busyAppointments();
  const all = buildCalendarEvents(appointments);
  it.each<[CalendarView, Date]>([
    ['day', new Date(2025, 3, 15, 12)],
    ['day', new Date(2025, 2, 1)],
    ['week', new Date(2025, 3, 15)],
    ['week', new Date(2025, 2, 30)],
    ['month', new Date(2025, 3, 17)],
    ['month', new Date(2025, 2, 1)],
    ['month', new Date(2025, 5, 30)],
    ['agenda', new Date(2025, 3, 17, 9)],
    ['agenda', new Date(2025, 1, 27, 23, 50)],
  ])('the %s view of %s shows exactly what it shows with every event', (view, date) => {
    const everything = render(<Harness events={all} view={view} date={date} />);
    const expected = shownText(everything.container);
    cleanup();
    const some = buildCalendarEvents(appointmentsInView(appointments, view, date));
    const visible = render(<Harness events={some} view={view} date={date} />);
    expect(shownText(visible.container)).toEqual(expected);
    expect(expected.length).toBeGreaterThan(0);
    expect(some.length).toBeLessThan(all.length / 3);
  });
});

describe('settings and labels', { timeout: LAYOUT_TIMEOUT_MS }, () => {
  const date = new Date(2025, 2, 5, 10);

  function Controlled({ onSelect = () => {} }: { onSelect?: (event: CalendarEvent) => void }) {
    const [view, setView] = useState<CalendarView>('month');
    const [shown, setShown] = useState(date);
    const events = buildCalendarEvents([
      { id: 7, status: 'pending', patientName: 'رنا العلي', appointmentDate: '2025-03-05', appointmentTime: '09:15' },
    ]);
    return (
      <div style={{ height: 600 }}>
        <output data-testid="view">{view}</output>
        <output data-testid="date">{shown.toDateString()}</output>
        <AppointmentCalendar events={events} view={view} date={shown} onView={setView} onNavigate={setShown} onSelectEvent={onSelect} />
      </div>
    );
  }

  it('the toolbar reads in Arabic, with the four views in order', () => {
    const { container } = render(<Controlled />);
    const groups = container.querySelectorAll('.rbc-toolbar .rbc-btn-group');
    expect([...groups[0].querySelectorAll('button')].map((b) => b.textContent)).toEqual(['اليوم', 'السابق', 'التالي']);
    expect([...groups[1].querySelectorAll('button')].map((b) => b.textContent)).toEqual(['شهر', 'أسبوع', 'يوم', 'مفكرة']);
    expect(container.querySelector('.rbc-calendar')!.className).toContain('rbc-rtl');
  });

  it('the month view: its title, Saturday first, and the day numbers', () => {
    const { container } = render(<Controlled />);
    expect(container.querySelector('.rbc-toolbar-label')!.textContent).toBe('مارس (03) 2025');
    const weekdays = [...container.querySelectorAll('.rbc-month-header .rbc-header')].map((h) => h.textContent);
    expect(weekdays).toEqual(['سبت', 'أحد', 'اثنين', 'ثلاثاء', 'أربعاء', 'خميس', 'جمعة']);
    expect(container.querySelector('.rbc-date-cell')!.textContent).toBe('01');
  });

  it.each([
    ['أسبوع', 'مارس 01 – 07', ['01 سبت', '07 جمعة']],
    ['يوم', 'الأربعاء مارس 05', []],
  ])('the %s view: its title and its column headers', (button, title, headers) => {
    const { container } = render(<Controlled />);
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(container.querySelector('.rbc-toolbar-label')!.textContent).toBe(title);
    const columns = [...container.querySelectorAll('.rbc-time-header-content .rbc-header')].map((h) => h.textContent);
    if (headers.length) expect([columns[0], columns.at(-1)]).toEqual(headers);
    const gutter = [...container.querySelectorAll('.rbc-time-gutter .rbc-label')].map((l) => l.textContent);
    expect(gutter[0]).toBe('08:00');
    expect(gutter.at(-1)).toBe('21:00');
    expect(container.querySelector('.rbc-event-label')!.textContent).toBe('09:15 – 09:45');
    expect(container.querySelector('.rbc-event')!.getAttribute('title')).toContain('رنا العلي (انتظار)');
  });

  it('the agenda: its title, the date and time columns', () => {
    const { container } = render(<Controlled />);
    fireEvent.click(screen.getByRole('button', { name: 'مفكرة' }));
    expect(container.querySelector('.rbc-toolbar-label')!.textContent).toBe('05/03/2025 – 04/04/2025');
    expect(container.querySelector('.rbc-agenda-date-cell')!.textContent).toBe('أربعاء مارس 05');
    expect(container.querySelector('.rbc-agenda-time-cell')!.textContent).toBe('09:15 – 09:45');
  });

  it('a day number of the month drills down to that day', () => {
    render(<Controlled />);
    fireEvent.click(screen.getAllByRole('button', { name: '12' })[0]);
    expect(screen.getByTestId('view').textContent).toBe('day');
    expect(screen.getByTestId('date').textContent).toBe(new Date(2025, 2, 12).toDateString());
  });

  it('a click on an event selects it; nothing selects empty time', () => {
    const onSelect = vi.fn();
    const { container } = render(<Controlled onSelect={onSelect} />);
    fireEvent.click(within(container.querySelector('.rbc-month-view') as HTMLElement).getByText('رنا العلي (انتظار)'));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ id: 7 }), expect.anything());
    act(() => {
      fireEvent.mouseDown(container.querySelector('.rbc-day-bg')!);
      fireEvent.mouseUp(container.querySelector('.rbc-day-bg')!);
    });
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(container.querySelector('.rbc-slot-selection')).toBeNull();
  });
});
