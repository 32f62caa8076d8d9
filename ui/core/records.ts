// The Workspace snapshot the service returns, and the record rules every screen shares.
// Pages read these records only; changes go through the API and a reload of the Workspace.

/** The service sends identifiers as JSON numbers or strings; 7 and "7" name the same thing. */
export type Identifier = string | number;

export function idText(value: Identifier | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}

/** Compares two identifiers as text. Two missing identifiers are not the same record. */
export function sameId(a: Identifier | null | undefined, b: Identifier | null | undefined): boolean {
  if (a === null || a === undefined || b === null || b === undefined) return false;
  return String(a) === String(b);
}

export interface StaffIdentity {
  role: string;
  name: string;
  doctorName?: string;
  email?: string;
  phone?: string;
}

export interface ShiftSecretary {
  id: Identifier;
  name: string;
  phone: string;
}

export interface Shift {
  id: Identifier;
  clinicId: Identifier;
  days: string[];
  startTime: string;
  endTime: string;
  secretaries?: ShiftSecretary[];
  [member: string]: unknown;
}

export interface Clinic {
  id: Identifier;
  name: string;
  governorate?: string;
  address?: string;
  phone?: string;
  latitude?: number;
  longitude?: number;
  // Members the client does not know must survive an edit, so they are kept.
  [member: string]: unknown;
}

export interface DoctorProfile {
  id: Identifier;
  uid?: string;
  name: string;
  phone?: string;
  email?: string;
  experience?: number;
  gender?: string | null;
  bio?: string;
  consultationFee?: number;
  feeCurrency?: string;
  appointmentDuration?: number;
  publicationStatus?: string;
  clinics?: Clinic[];
  shifts?: Shift[];
  [member: string]: unknown;
}

export interface Metrics {
  totalAppointments?: number;
  todayAppointments?: number;
  pendingAppointments?: number;
  guestPendingAppointments?: number;
}

export interface Appointment {
  id: Identifier;
  clientRequestId?: string;
  doctorId?: Identifier;
  clinicId?: Identifier;
  clinicName?: string;
  clinicAddress?: string;
  patientUid?: string;
  patientName?: string;
  patientPhone?: string;
  patientEmail?: string;
  patientAge?: number | null;
  patientGender?: string;
  patientNotes?: string;
  appointmentDate?: string;
  appointmentTime?: string;
  status: string;
  statusNote?: string;
  walkIn?: boolean;
  isGuest?: boolean;
  createdAt?: string;
  updatedAt?: string;
  /** Set by the client only, on a copy that shows queued work not yet accepted. */
  pendingSync?: boolean;
}

export interface Workspace {
  staff: StaffIdentity;
  doctor: DoctorProfile;
  metrics?: Metrics;
  appointments?: Appointment[];
}

export function isDoctor(staff: StaffIdentity | undefined): boolean {
  return staff?.role === 'doctor';
}

export function clinicsOf(workspace: Workspace | undefined): Clinic[] {
  return workspace?.doctor?.clinics ?? [];
}

export function shiftsOf(workspace: Workspace | undefined): Shift[] {
  return workspace?.doctor?.shifts ?? [];
}

export function appointmentsOf(workspace: Workspace | undefined): Appointment[] {
  return workspace?.appointments ?? [];
}

export function findClinic(workspace: Workspace | undefined, clinicId: Identifier | undefined): Clinic | undefined {
  return clinicsOf(workspace).find((clinic) => sameId(clinic.id, clinicId));
}

// ---- Appointment status values and how each screen names them ----

export const APPOINTMENT_STATUSES = ['pending', 'confirmed', 'completed', 'cancelled'] as const;
export type AppointmentStatus = (typeof APPOINTMENT_STATUSES)[number];

/** The statuses the board can set; nothing in the portal sets `pending`. */
export const SETTABLE_STATUSES = ['confirmed', 'completed', 'cancelled'] as const;
export type SettableStatus = (typeof SETTABLE_STATUSES)[number];

type LabelTable = Readonly<Partial<Record<AppointmentStatus, string>>>;

/** Titles of the board's status actions. */
export const boardActionTitles: LabelTable = {
  confirmed: 'تأكيد الموعد',
  completed: 'إنجاز الموعد',
  cancelled: 'إلغاء الموعد',
};

/** Tags in calendar event titles; the other statuses show their raw value. */
export const calendarEventTags: LabelTable = {
  pending: 'انتظار',
  confirmed: 'مؤكد',
};

export const overviewStatusLabels: LabelTable = {
  pending: 'قيد التأكيد',
  confirmed: 'مؤكد',
  completed: 'منجز',
  cancelled: 'ملغى',
};

export const historyStatusLabels: LabelTable = {
  pending: 'قيد الانتظار',
  confirmed: 'مؤكد',
  completed: 'منجز',
  cancelled: 'ملغى',
};

/** A status outside a screen's table is shown as its raw value. */
export function statusLabel(table: LabelTable, status: string): string {
  return Object.prototype.hasOwnProperty.call(table, status) ? (table as Record<string, string>)[status] : status;
}

/** The pill's colour class; a value outside the four has no colours of its own in the stylesheet. */
export function statusPillClass(status: string): string {
  return `status-pill status-${status}`;
}

// ---- Queued work laid over the Workspace for display ----

export const PENDING_WALK_IN_NOTE = 'بانتظار المزامنة من بوابة العمل';

/** The walk-in request body as the walk-in form builds it. */
export interface WalkInBody {
  patientName: string;
  patientPhone: string;
  patientEmail?: string;
  patientAge?: number | string | null;
  patientGender?: string;
  clinicId: Identifier;
  appointmentDate: string;
  appointmentTime: string;
  patientNotes?: string;
  doctorId?: Identifier;
  walkIn?: boolean;
  status?: string;
  clientRequestId?: string;
  [member: string]: unknown;
}

function toIsoTimestamp(date: string): string {
  // A date-only value parses as midnight UTC, which is the form the pending walk-in carries.
  const parsed = new Date(date);
  return Number.isNaN(parsed.getTime()) ? date : parsed.toISOString();
}

function ageOrNull(age: WalkInBody['patientAge']): number | null {
  if (age === undefined || age === null || age === '') return null;
  const value = Number(age);
  return Number.isFinite(value) && value !== 0 ? value : null;
}

/** The appointment shown in place of a walk-in booking that waits in the Outbox. */
export function makePendingWalkIn(
  body: WalkInBody,
  clientRequestId: string,
  workspace: Workspace | undefined,
  queuedAt: string,
): Appointment {
  const clinic = findClinic(workspace, body.clinicId);
  return {
    id: `pending-${clientRequestId}`,
    clientRequestId,
    doctorId: workspace?.doctor?.id ?? body.doctorId ?? '',
    clinicId: body.clinicId,
    clinicName: clinic?.name ?? '',
    clinicAddress: clinic?.address ?? '',
    patientUid: '',
    patientName: body.patientName,
    patientPhone: body.patientPhone,
    patientEmail: body.patientEmail ?? '',
    patientGender: body.patientGender ?? '',
    patientNotes: body.patientNotes ?? '',
    patientAge: ageOrNull(body.patientAge),
    appointmentDate: toIsoTimestamp(body.appointmentDate),
    appointmentTime: body.appointmentTime,
    status: 'confirmed',
    statusNote: PENDING_WALK_IN_NOTE,
    walkIn: true,
    isGuest: true,
    pendingSync: true,
    createdAt: queuedAt,
    updatedAt: queuedAt,
  };
}

export interface StatusOverride {
  status: string;
  statusNote: string;
  pendingSync: true;
}

/** A display copy of the appointment with the queued status laid over it; the record itself is untouched. */
export function applyStatusOverlay(appointment: Appointment, override: StatusOverride | undefined): Appointment {
  if (!override) return appointment;
  return { ...appointment, status: override.status, statusNote: override.statusNote, pendingSync: true };
}
