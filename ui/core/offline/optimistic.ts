// Queued work laid over the Workspace for display: the appointment shown for a walk-in that waits in
// the Outbox, and the status a queued change shows before the service has it.
import { findClinic, type Appointment, type Identifier, type Workspace } from '../records';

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
