// Appointments as calendar events, and the events a calendar view actually shows. Every event is
// 30 minutes long at the appointment's local date and time, whatever the computer's time zone.
import { addDays, endOfDay, endOfMonth, endOfWeek, startOfDay, startOfMonth, startOfWeek } from 'date-fns';
import { calendarEventTags, statusLabel } from '../core/appointmentStatus';
import type { Appointment, Identifier } from '../core/records';

export const EVENT_MINUTES = 30;
/** Saturday. */
export const WEEK_STARTS_ON = 6;
/** Days the agenda lists after its first day. */
export const AGENDA_DAYS = 30;

export type CalendarView = 'month' | 'week' | 'day' | 'agenda';

export interface CalendarEvent {
  id: Identifier;
  title: string;
  start: Date;
  end: Date;
  appointment: Appointment;
}

const DATE_PREFIX = /^(\d{4})-(\d{2})-(\d{2})$/;
const CLOCK_TIME = /^(\d{1,2}):(\d{2})/;

/** The local start of an appointment, or null when its date or time cannot be read. */
export function appointmentStart(appointment: Pick<Appointment, 'appointmentDate' | 'appointmentTime'>): Date | null {
  // A pending walk-in carries a full UTC timestamp; only its first ten characters name the day.
  const date = DATE_PREFIX.exec((appointment.appointmentDate ?? '').slice(0, 10));
  const time = CLOCK_TIME.exec(appointment.appointmentTime ?? '');
  if (!date || !time) return null;
  const [year, month, day] = [Number(date[1]), Number(date[2]), Number(date[3])];
  const [hours, minutes] = [Number.parseInt(time[1], 10), Number.parseInt(time[2], 10)];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59) return null;
  const start = new Date(year, month - 1, day, hours, minutes, 0, 0);
  // 31 February and the like roll over into the next month: not a date of the calendar.
  if (start.getDate() !== day) return null;
  return start;
}

export function eventTitle(appointment: Pick<Appointment, 'patientName' | 'status'>): string {
  return `${appointment.patientName ?? ''} (${statusLabel(calendarEventTags, appointment.status)})`;
}

export function buildCalendarEvent(appointment: Appointment): CalendarEvent | null {
  const start = appointmentStart(appointment);
  if (!start) return null;
  return {
    id: appointment.id,
    title: eventTitle(appointment),
    start,
    end: new Date(start.getTime() + EVENT_MINUTES * 60_000),
    appointment,
  };
}

/** One event per readable appointment, in the order of the list. */
export function buildCalendarEvents(appointments: readonly Appointment[]): CalendarEvent[] {
  const events: CalendarEvent[] = [];
  for (const appointment of appointments) {
    const event = buildCalendarEvent(appointment);
    if (event) events.push(event);
  }
  return events;
}

const weekOptions = { weekStartsOn: WEEK_STARTS_ON } as const;

/**
 * The days a view lays out around `date`: the month grid runs from the Saturday before the first of
 * the month to the Friday after its last day, and the agenda lists its date and the 30 days after.
 */
export function viewWindow(view: CalendarView, date: Date): { start: Date; end: Date } {
  switch (view) {
    case 'month':
      return { start: startOfWeek(startOfMonth(date), weekOptions), end: endOfWeek(endOfMonth(date), weekOptions) };
    case 'week':
      return { start: startOfWeek(date, weekOptions), end: endOfWeek(date, weekOptions) };
    case 'agenda':
      return { start: startOfDay(date), end: endOfDay(addDays(date, AGENDA_DAYS)) };
    case 'day':
    default:
      return { start: startOfDay(date), end: endOfDay(date) };
  }
}

const isoDay = (date: Date) =>
  `${String(date.getFullYear()).padStart(4, '0')}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;

/**
 * The appointments the calendar needs for a view: those dated within its window, with a day of
 * margin on either side (an appointment late in the evening runs past midnight). The calendar
 * filters by the same window itself, so what it shows is exactly what it would show with every
 * appointment, while it lays out a few hundred events instead of thousands. Dates are compared as
 * text, so the appointments outside the window cost no event at all.
 */
export function appointmentsInView<T extends Pick<Appointment, 'appointmentDate'>>(
  appointments: readonly T[],
  view: CalendarView,
  date: Date,
): T[] {
  const { start, end } = viewWindow(view, date);
  const from = isoDay(addDays(start, -1));
  const to = isoDay(addDays(end, 1));
  return appointments.filter((appointment) => {
    const day = (appointment.appointmentDate ?? '').slice(0, 10);
    return day >= from && day <= to;
  });
}
