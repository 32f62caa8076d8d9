// The appointment board's own requests: status changes, walk-in bookings, earlier visitors and the
// spreadsheet export. Each carries the session token through sessionRequest.
import { pathSegment, sessionDownload, sessionRequest, sessionWrite } from '../core/api';
import type { WalkInBody } from '../core/offline/optimistic';
import type { Identifier } from '../core/records';

// For the two writes only the answer's status matters: any 2xx answer resolves, whatever its body;
// anything else throws.
/** `clientChangeId` names this one change: sent again (or replayed), it is the same change. */
export function sendStatusChange(id: Identifier, status: string, statusNote: string, clientChangeId: string): Promise<void> {
  return sessionWrite(`/api/appointments/${pathSegment(id)}/status`, {
    method: 'PATCH',
    body: { status, statusNote, clientChangeId },
  });
}

export function sendWalkIn(body: WalkInBody): Promise<void> {
  return sessionWrite('/api/appointments/walk-in', { method: 'POST', body });
}

/** An earlier visitor the service offers for the walk-in form. */
export interface PatientSuggestion {
  patientName?: string;
  patientPhone?: string;
  patientEmail?: string;
  patientAge?: number | string | null;
  patientGender?: string;
  patientNotes?: string;
  lastVisitLabel?: string;
  lastAppointmentDate?: string;
  lastAppointmentTime?: string;
}

export async function fetchPatientSuggestions(query: string, signal: AbortSignal): Promise<PatientSuggestion[]> {
  const answer = await sessionRequest<{ data?: PatientSuggestion[] } | undefined>(
    `/api/portal/patient-suggestions?query=${encodeURIComponent(query)}`,
    { signal },
  );
  return Array.isArray(answer?.data) ? answer.data : [];
}

export interface ExportFile {
  bytes: Blob;
  /** The header as the page can read it: null when absent or not exposed to this origin. */
  contentDisposition: string | null;
}

/** The spreadsheet of a date range, as raw bytes; a refusal throws with its Arabic sentence. */
export async function fetchAppointmentsExport(dateFrom: string, dateTo: string): Promise<ExportFile> {
  const query = `dateFrom=${encodeURIComponent(dateFrom)}&dateTo=${encodeURIComponent(dateTo)}`;
  const response = await sessionDownload(`/api/portal/export?${query}`);
  return { bytes: await response.blob(), contentDisposition: response.headers.get('content-disposition') };
}
