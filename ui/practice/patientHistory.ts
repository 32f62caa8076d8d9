// Patients derived from the Workspace's appointments: each appointment is one visit, grouped by a
// patient key. The per-visit work (lower-casing, digits, the date-time) is done once per Workspace,
// so a keystroke only filters and groups.
import type { Appointment } from '../core/records';

/** The text with everything but the ASCII digits 0-9 removed; Arabic-Indic digits go as well. */
export function digitsOf(text: string | null | undefined): string {
  return (text ?? '').replace(/[^0-9]/g, '');
}

/** Phone digits when there are any, else the account id, else the name. */
export function patientKey(appointment: Appointment): string {
  const digits = digitsOf(appointment.patientPhone);
  if (digits !== '') return digits;
  if (appointment.patientUid) return appointment.patientUid;
  return appointment.patientName ?? '';
}

export interface Visit {
  appointment: Appointment;
  key: string;
  /** The patient's number among the Workspace's patient keys; groups without looking keys up. */
  patient: number;
  /** The number of the visit's searchable texts (name and phone digits) among the Workspace's. */
  searchable: number;
  /** Milliseconds of the visit's local date-time; NaN when its date cannot be read. */
  moment: number;
}

const CALENDAR_DATE = /^\d{4}-\d{2}-\d{2}$/;

/**
 * The local date-time of a visit from the calendar date (the first ten characters, so a stored
 * timestamp counts by its date) and the time, "00:00" when absent. A readable date with an
 * unreadable time counts as that date's midnight; an unreadable date gives NaN.
 */
export function visitMoment(appointment: Appointment): number {
  const date = (appointment.appointmentDate ?? '').slice(0, 10);
  if (!CALENDAR_DATE.test(date)) return Number.NaN;
  const atTime = Date.parse(`${date}T${appointment.appointmentTime || '00:00'}`);
  return Number.isNaN(atTime) ? Date.parse(`${date}T00:00`) : atTime;
}

/** Newest first; visits without a readable date last; equal moments keep the Workspace's order. */
function newestFirst(a: Visit, b: Visit): number {
  const aUnread = Number.isNaN(a.moment);
  const bUnread = Number.isNaN(b.moment);
  if (aUnread || bUnread) return aUnread === bUnread ? 0 : aUnread ? 1 : -1;
  return b.moment - a.moment;
}

/** What a search reads of a visit. Most patients come several times with the same name and phone. */
interface Searchable {
  nameLower: string;
  phoneDigits: string;
}

export interface VisitIndex {
  /** Newest first. */
  visits: Visit[];
  /** Patient number of each patient key. */
  patients: Map<string, number>;
  /** The distinct searchable texts, each searched once per query. */
  searchables: Searchable[];
}

/** A number for each distinct value, in order of first appearance. */
function numberer<T>(make: (key: string) => T) {
  const numbers = new Map<string, number>();
  const values: T[] = [];
  const numberOf = (key: string) => {
    let n = numbers.get(key);
    if (n === undefined) {
      n = values.length;
      numbers.set(key, n);
      values.push(make(key));
    }
    return n;
  };
  return { numbers, values, numberOf };
}

/** Every visit of the Workspace, prepared for searching and sorted newest first. */
export function prepareVisits(appointments: Appointment[]): VisitIndex {
  const patients = numberer((key) => key);
  // Keyed by name and digits joined with NUL: digits never hold it, so the last one is the joint.
  const searchables = numberer((text): Searchable => {
    const cut = text.lastIndexOf('\u0000');
    return { nameLower: text.slice(0, cut), phoneDigits: text.slice(cut + 1) };
  });
  const visits = appointments.map((appointment): Visit => {
    const key = patientKey(appointment);
    const nameLower = (appointment.patientName ?? '').toLowerCase();
    return {
      appointment,
      key,
      patient: patients.numberOf(key),
      searchable: searchables.numberOf(`${nameLower}\u0000${digitsOf(appointment.patientPhone)}`),
      moment: visitMoment(appointment),
    };
  });
  return { visits: visits.sort(newestFirst), patients: patients.numbers, searchables: searchables.values };
}

/**
 * The visits a search keeps, in the prepared (newest-first) order: the name contains the query,
 * or the phone's digits contain the query's digits. An empty query keeps every visit.
 */
export function matchVisits(index: VisitIndex, searchText: string): Visit[] {
  const query = searchText.trim();
  if (query === '') return index.visits;
  const lower = query.toLowerCase();
  const digits = digitsOf(query);
  const hits = new Uint8Array(index.searchables.length);
  index.searchables.forEach((s, n) => {
    if (s.nameLower.includes(lower) || (digits !== '' && s.phoneDigits.includes(digits))) hits[n] = 1;
  });
  return index.visits.filter((visit) => hits[visit.searchable] === 1);
}

export interface PatientEntry {
  key: string;
  /** From the patient's newest matching visit. */
  name: string;
  phone: string;
  count: number;
}

export const UNNAMED_PATIENT = 'مريض';

/** One entry per patient key, in the order of each patient's newest matching visit. */
export function groupPatients(index: VisitIndex, visits: Visit[]): PatientEntry[] {
  // Position + 1 of each patient's entry in the list; 0 while the patient has none yet.
  const slots = new Int32Array(index.patients.size);
  const patients: PatientEntry[] = [];
  for (const visit of visits) {
    const slot = slots[visit.patient];
    if (slot !== 0) {
      patients[slot - 1].count += 1;
      continue;
    }
    patients.push({
      key: visit.key,
      name: visit.appointment.patientName || UNNAMED_PATIENT,
      phone: visit.appointment.patientPhone ?? '',
      count: 1,
    });
    slots[visit.patient] = patients.length;
  }
  return patients;
}

/** The matching visits of one patient, newest first; none for no selection or an unknown key. */
export function visitsOfPatient(index: VisitIndex, visits: Visit[], key: string | null): Visit[] {
  const patient = key === null ? undefined : index.patients.get(key);
  return patient === undefined ? [] : visits.filter((visit) => visit.patient === patient);
}
