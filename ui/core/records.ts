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
  uid?: string;
  userId?: string;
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

/** The signed-in account as the Workspace names it; empty when the Workspace does not say. */
export function accountOf(workspace: Workspace | undefined): string {
  const staff = workspace?.staff;
  return String(staff?.uid || staff?.userId || staff?.email || '');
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
