import { describe, expect, it } from 'vitest';
import type { Appointment } from '../core/records';
import { formatAppointmentDay, formatBookingMoment, upcomingAppointments } from './overview';

function visit(id: number, appointmentDate: string, appointmentTime: string, status = 'pending'): Appointment {
  return { id, appointmentDate, appointmentTime, status, patientName: `م${id}` };
}

const ids = (list: Appointment[]) => list.map((a) => a.id);

describe('upcoming appointments', () => {
  it('six open appointments: the five with the smallest date-time keys, earliest first', () => {
    const list = [
      visit(1, '2030-01-05', '10:00'),
      visit(2, '2030-01-03', '12:00'),
      visit(3, '2030-01-03', '09:30'),
      visit(4, '2030-01-07', '08:00'),
      visit(5, '2030-01-04', '16:00', 'confirmed'),
      visit(6, '2030-01-06', '11:00'),
    ];
    expect(ids(upcomingAppointments(list))).toEqual([3, 2, 5, 1, 6]);
  });

  it('a pending appointment from yesterday is listed first; cancelled and completed ones never', () => {
    const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
    const list = [
      visit(1, '2099-01-01', '09:00', 'confirmed'),
      visit(2, '2000-01-01', '09:00', 'completed'),
      visit(3, yesterday, '18:00', 'pending'),
      visit(4, '2000-01-01', '08:00', 'cancelled'),
    ];
    expect(ids(upcomingAppointments(list))).toEqual([3, 1]);
  });

  it('orders by the calendar date of a full timestamp and keeps statuses outside the table', () => {
    const list = [
      visit(1, '2030-01-02', '09:00'),
      visit(2, '2030-01-01T00:00:00.000Z', '21:30', 'confirmed'),
      visit(3, '2030-01-01', '22:00', 'postponed'),
    ];
    expect(ids(upcomingAppointments(list))).toEqual([2, 3, 1]);
  });
});

describe('date texts', () => {
  const dayFormat = new Intl.DateTimeFormat('ar-SY', { weekday: 'short', month: 'short', day: 'numeric' });

  it.each([
    ['a calendar date, as that local day', '2030-03-14', new Date(2030, 2, 14)],
    ['a timestamp, by its calendar date', '2030-03-14T00:00:00.000Z', new Date(2030, 2, 14)],
  ])('%s', (_case, stored, day) => {
    expect(formatAppointmentDay(stored)).toBe(dayFormat.format(day));
  });

  it.each([
    ['text that is no date', 'بعد العيد'],
    ['an impossible date', '2030-02-31'],
    ['nothing', undefined],
  ])('%s stays as stored', (_case, stored) => {
    expect(formatAppointmentDay(stored)).toBe(stored ?? '');
  });

  it('the booking moment reads in the locale, and unreadable text stays as stored', () => {
    const moment = '2030-03-14T08:15:00.000Z';
    expect(formatBookingMoment(moment)).toBe(
      new Intl.DateTimeFormat('ar-SY', { dateStyle: 'short', timeStyle: 'short' }).format(new Date(moment)),
    );
    expect(formatBookingMoment('غير معروف')).toBe('غير معروف');
  });
});
