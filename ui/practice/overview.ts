// The overview's derived values: its readiness summary, the upcoming appointments and how their
// dates read. Everything comes from the Workspace; queued offline work does not show here.
import type { Appointment } from '../core/records';
import type { ReadinessFlags } from './readiness';

export interface SummaryItem {
  label: string;
  ok: boolean;
  detail: string;
}

export const summaryTexts = {
  publishedLabel: 'ظهور الطبيب للمرضى',
  publishedOk: 'الملف منشور ويمكن للمرضى اختيار الطبيب.',
  publishedTodo: 'ينتظر مراجعة الإدارة أو النشر.',
  profileLabel: 'بيانات الملف',
  profileDetail: 'الاسم والهاتف والأجرة والنبذة تساعد المريض على الثقة.',
  clinicsLabel: 'العيادات',
  clinicsDetail: (n: number) => `${n} عيادة مضافة.`,
  shiftsLabel: 'الورديات',
  shiftsDetail: (n: number) => `${n} وردية متاحة للحجز.`,
};

/** The overview's four items; unlike the readiness page, a clinic needs no map location here. */
export function overviewSummary(flags: ReadinessFlags): SummaryItem[] {
  const t = summaryTexts;
  return [
    { label: t.publishedLabel, ok: flags.published, detail: flags.published ? t.publishedOk : t.publishedTodo },
    { label: t.profileLabel, ok: flags.profileComplete, detail: t.profileDetail },
    { label: t.clinicsLabel, ok: flags.clinicCount > 0, detail: t.clinicsDetail(flags.clinicCount) },
    { label: t.shiftsLabel, ok: flags.shiftCount > 0, detail: t.shiftsDetail(flags.shiftCount) },
  ];
}

export const UPCOMING_LIMIT = 5;

function upcomingKey(appointment: Appointment): string {
  return `${(appointment.appointmentDate ?? '').slice(0, 10)} ${appointment.appointmentTime ?? ''}`;
}

/**
 * Open appointments (neither cancelled nor completed), whatever their date, earliest first by the
 * text key "date time", at most five. A past appointment still open is listed first.
 */
export function upcomingAppointments(appointments: Appointment[]): Appointment[] {
  return appointments
    .filter((appointment) => appointment.status !== 'cancelled' && appointment.status !== 'completed')
    .map((appointment) => ({ appointment, key: upcomingKey(appointment) }))
    .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
    .slice(0, UPCOMING_LIMIT)
    .map(({ appointment }) => appointment);
}

const LOCALE = 'ar-SY';
const CALENDAR_DATE = /^(\d{4})-(\d{2})-(\d{2})/;

const dayFormat = new Intl.DateTimeFormat(LOCALE, { weekday: 'short', month: 'short', day: 'numeric' });
const momentFormat = new Intl.DateTimeFormat(LOCALE, { dateStyle: 'short', timeStyle: 'short' });

/**
 * The calendar date that a stored date names, as a local date. A date-only text parsed by the
 * engine would mean midnight UTC, which is the day before west of Greenwich.
 */
function calendarDate(text: string): Date | null {
  const parts = CALENDAR_DATE.exec(text);
  if (parts) {
    const [year, month, day] = [Number(parts[1]), Number(parts[2]), Number(parts[3])];
    const date = new Date(year, month - 1, day);
    const real = date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day;
    return real ? date : null;
  }
  const parsed = new Date(text);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

/** Short weekday, short month and day as the locale writes them; the stored text when unreadable. */
export function formatAppointmentDay(stored: string | undefined): string {
  const text = stored ?? '';
  const date = text === '' ? null : calendarDate(text);
  return date ? dayFormat.format(date) : text;
}

/** A booking moment as local date and time; the stored text when unreadable. */
export function formatBookingMoment(stored: string | undefined): string {
  const text = stored ?? '';
  const moment = text === '' ? Number.NaN : Date.parse(text);
  return Number.isNaN(moment) ? text : momentFormat.format(moment);
}
