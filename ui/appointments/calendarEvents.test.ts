import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Appointment } from '../core/records';
import { appointmentStart, appointmentsInView, buildCalendarEvent, buildCalendarEvents, eventTitle, viewWindow } from './calendarEvents';

const appointment = (overrides: Partial<Appointment>): Appointment => ({
  id: 1,
  status: 'confirmed',
  patientName: 'ليلى حداد',
  appointmentDate: '2025-03-01',
  appointmentTime: '09:15',
  ...overrides,
});

const local = (date: Date) => ({
  y: date.getFullYear(),
  m: date.getMonth() + 1,
  d: date.getDate(),
  h: date.getHours(),
  min: date.getMinutes(),
  s: date.getSeconds(),
});

// The events are local dates and times: the same whatever the computer's zone. Two zones far
// apart on either side of UTC (one with a daylight-saving change in March) catch any reading of
// the date as UTC.
describe.each([
  ['America/Los_Angeles', 480],
  ['Pacific/Kiritimati', -840],
])('in the time zone %s', (zone, januaryOffset) => {
  beforeAll(() => {
    vi.stubEnv('TZ', zone);
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it('is really in effect', () => {
    expect(new Date(2025, 0, 1).getTimezoneOffset()).toBe(januaryOffset);
  });

  it.each([
    ['a plain date', '2025-03-01', '09:15', { y: 2025, m: 3, d: 1, h: 9, min: 15 }],
    ['a pending walk-in: a UTC timestamp behind the date', '2025-03-01T00:00:00.000Z', '09:15', { y: 2025, m: 3, d: 1, h: 9, min: 15 }],
    ['a timestamp late in the UTC day', '2025-03-01T23:30:00.000Z', '08:00', { y: 2025, m: 3, d: 1, h: 8, min: 0 }],
    ['midnight', '2025-12-31', '00:00', { y: 2025, m: 12, d: 31, h: 0, min: 0 }],
    ['the day of the March clock change in Los Angeles', '2025-03-09', '10:00', { y: 2025, m: 3, d: 9, h: 10, min: 0 }],
    ['a 29 February', '2024-02-29', '21:30', { y: 2024, m: 2, d: 29, h: 21, min: 30 }],
  ])('%s starts on that local day and time, and ends 30 minutes later', (_case, appointmentDate, appointmentTime, start) => {
    const event = buildCalendarEvent(appointment({ appointmentDate, appointmentTime }))!;
    expect(local(event.start)).toEqual({ ...start, s: 0 });
    expect(event.end.getTime() - event.start.getTime()).toBe(30 * 60_000);
  });

  it('an appointment at 23:45 ends at 00:15 the next day', () => {
    const event = buildCalendarEvent(appointment({ appointmentDate: '2025-03-01', appointmentTime: '23:45' }))!;
    expect(local(event.end)).toMatchObject({ d: 2, h: 0, min: 15 });
  });

  it('the month window of April 2025 runs from Saturday 29 March to Friday 2 May', () => {
    const { start, end } = viewWindow('month', new Date(2025, 3, 17));
    expect([local(start), start.getDay()]).toEqual([{ y: 2025, m: 3, d: 29, h: 0, min: 0, s: 0 }, 6]);
    expect([local(end), end.getDay()]).toEqual([{ y: 2025, m: 5, d: 2, h: 23, min: 59, s: 59 }, 5]);
  });
});

describe('event titles', () => {
  it.each([
    ['confirmed', 'ليلى حداد (مؤكد)'],
    ['pending', 'ليلى حداد (انتظار)'],
    ['completed', 'ليلى حداد (completed)'],
    ['cancelled', 'ليلى حداد (cancelled)'],
    ['no-show', 'ليلى حداد (no-show)'],
  ])('%s', (status, title) => {
    expect(eventTitle({ patientName: 'ليلى حداد', status })).toBe(title);
  });
});

describe('unreadable appointments', () => {
  it.each([
    ['no date', { appointmentDate: undefined }],
    ['no time', { appointmentTime: '' }],
    ['a date in another form', { appointmentDate: '01/03/2025' }],
    ['a day that does not exist', { appointmentDate: '2025-02-31' }],
    ['a time out of range', { appointmentTime: '25:00' }],
  ])('%s gives no event', (_case, overrides) => {
    expect(appointmentStart(appointment(overrides))).toBeNull();
  });

  it('are left out of the events; the others keep the list order', () => {
    const events = buildCalendarEvents([
      appointment({ id: 'b' }),
      appointment({ id: 'x', appointmentTime: '' }),
      appointment({ id: 'a', appointmentDate: '2025-01-01' }),
    ]);
    expect(events.map((event) => event.id)).toEqual(['b', 'a']);
    expect(events[0].appointment.id).toBe('b');
  });
});

describe('appointmentsInView', () => {
  const on = (appointmentDate: string, appointmentTime = '10:00') => appointment({ id: `${appointmentDate} ${appointmentTime}`, appointmentDate, appointmentTime });
  const appointments = [
    on('2025-03-27'),
    on('2025-03-28'),
    on('2025-03-29'),
    on('2025-04-15'),
    on('2025-05-02', '23:45'),
    on('2025-05-04'),
    on('2025-05-17'),
    on('2025-05-18'),
    on('2025-05-19'),
    on('2025-04-15T00:00:00.000Z', '12:00'),
  ];
  const ids = (view: Parameters<typeof appointmentsInView>[1], date: Date) =>
    appointmentsInView(appointments, view, date).map((a) => a.id);

  it.each([
    ['day', new Date(2025, 3, 15, 13), ['2025-04-15 10:00', '2025-04-15T00:00:00.000Z 12:00']],
    ['week', new Date(2025, 3, 15), ['2025-04-15 10:00', '2025-04-15T00:00:00.000Z 12:00']],
    // The grid's days of March and May, a day of margin on either side.
    ['month', new Date(2025, 3, 1), ['2025-03-28 10:00', '2025-03-29 10:00', '2025-04-15 10:00', '2025-05-02 23:45', '2025-04-15T00:00:00.000Z 12:00']],
    // The agenda's date and the 30 days after it, with the margin.
    ['agenda', new Date(2025, 3, 17, 9), ['2025-05-02 23:45', '2025-05-04 10:00', '2025-05-17 10:00', '2025-05-18 10:00']],
  ] as const)('the %s view keeps the appointments of its window', (view, date, expected) => {
    expect(ids(view, date)).toEqual(expected);
  });
});
