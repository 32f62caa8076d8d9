// The walk-in form's rules as plain operations: its start values, the request body, the query for
// earlier visitors, and how a chosen visitor fills the form.
import { makeOutboxId } from '../core/offline/outbox';
import type { WalkInBody } from '../core/offline/optimistic';
import { clinicsOf, type Identifier, type Workspace } from '../core/records';
import type { PatientSuggestion } from './api';

export interface WalkInValues {
  patientName: string;
  patientPhone: string;
  /** No field of its own: only a chosen visitor fills it. */
  patientEmail: string;
  patientAge: string;
  patientGender: string;
  /** The first clinic's id as the Workspace gives it until the user picks one; then the choice's text. */
  clinicId: Identifier;
  appointmentDate: string;
  appointmentTime: string;
  patientNotes: string;
}

export const SUGGESTION_MIN_LENGTH = 2;
export const SUGGESTION_DELAY_MS = 300;

export function initialWalkInValues(workspace: Workspace): WalkInValues {
  return {
    patientName: '',
    patientPhone: '',
    patientEmail: '',
    patientAge: '',
    patientGender: '',
    clinicId: clinicsOf(workspace)[0]?.id ?? '',
    appointmentDate: '',
    appointmentTime: '',
    patientNotes: '',
  };
}

function text(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/** The form filled from a booking the service refused, to book it again at another time. */
export function walkInValuesFrom(workspace: Workspace, draft: WalkInBody | undefined): WalkInValues {
  const start = initialWalkInValues(workspace);
  if (!draft) return start;
  return {
    patientName: text(draft.patientName),
    patientPhone: text(draft.patientPhone),
    patientEmail: text(draft.patientEmail),
    patientAge: text(draft.patientAge),
    patientGender: text(draft.patientGender),
    clinicId: draft.clinicId ?? start.clinicId,
    appointmentDate: text(draft.appointmentDate),
    appointmentTime: text(draft.appointmentTime),
    patientNotes: text(draft.patientNotes),
  };
}

/** "portal-walkin-<milliseconds>-<8 base-36 characters>", made once per submission. */
export function makeWalkInRequestId(): string {
  return makeOutboxId('portal-walkin');
}

/** The request body, members in the service's order; age and gender are left out when not given. */
export function buildWalkInBody(values: WalkInValues, workspace: Workspace, clientRequestId: string): WalkInBody {
  return {
    patientName: values.patientName,
    patientPhone: values.patientPhone,
    patientEmail: values.patientEmail,
    ...(values.patientAge.trim() !== '' ? { patientAge: Number(values.patientAge) } : {}),
    ...(values.patientGender !== '' ? { patientGender: values.patientGender } : {}),
    clinicId: values.clinicId,
    appointmentDate: values.appointmentDate,
    appointmentTime: values.appointmentTime,
    patientNotes: values.patientNotes,
    doctorId: workspace.doctor.id,
    walkIn: true,
    status: 'confirmed',
    clientRequestId,
  };
}

/** The phone trimmed, or the name trimmed when the phone holds nothing. */
export function suggestionQuery(values: Pick<WalkInValues, 'patientName' | 'patientPhone'>): string {
  return values.patientPhone.trim() || values.patientName.trim();
}

/** A chosen visitor fills the form; what the desk already typed as notes is never overwritten. */
export function fillFromSuggestion(values: WalkInValues, suggestion: PatientSuggestion): WalkInValues {
  const either = (offered: unknown, current: string) => text(offered) || current || '';
  return {
    ...values,
    patientName: either(suggestion.patientName, values.patientName),
    patientPhone: either(suggestion.patientPhone, values.patientPhone),
    patientEmail: either(suggestion.patientEmail, values.patientEmail),
    patientAge: either(suggestion.patientAge, values.patientAge),
    patientGender: either(suggestion.patientGender, values.patientGender),
    patientNotes: values.patientNotes || text(suggestion.patientNotes),
  };
}
