// The board's kinds of queued work, walk-in bookings and status changes: how the Outbox sends them,
// what the refusal card keeps of them, and what the Workspace becomes once the service has them.
import { apiWrite, pathSegment } from '../core/api';
import type { EntryKind } from '../core/offline/entryKinds';
import {
  STATUS_ENTRY,
  WALK_IN_ENTRY,
  removeOutboxEntries,
  type StatusChangeEntry,
  type WalkInEntry,
} from '../core/offline/outbox';
import { appointmentsOf, sameId } from '../core/records';

function dayOf(date: string | undefined): string {
  return date ? date.slice(0, 10) : '';
}

export const walkInKind: EntryKind<WalkInEntry> = {
  type: WALK_IN_ENTRY,
  send: (entry, token) => apiWrite('/api/appointments/walk-in', { method: 'POST', token, body: entry.data }),
  refusal: (entry) => ({
    patientName: entry.data.patientName ?? '',
    appointmentDate: dayOf(entry.data.appointmentDate),
    appointmentTime: entry.data.appointmentTime ?? '',
    walkIn: entry.data,
  }),
  refused: (entry) => {
    // The service will never know this booking: a status change queued for it under its pending
    // id could only be answered "not found", which would hold up the queue for good.
    const pendingId = entry.optimisticAppointment?.id ?? `pending-${entry.clientRequestId}`;
    removeOutboxEntries((queued) => queued.type === STATUS_ENTRY && sameId(queued.appointmentId, pendingId));
  },
};

export const statusChangeKind: EntryKind<StatusChangeEntry> = {
  type: STATUS_ENTRY,
  send: (entry, token) =>
    apiWrite(`/api/appointments/${pathSegment(entry.appointmentId)}/status`, {
      method: 'PATCH',
      token,
      body: { status: entry.status, statusNote: entry.statusNote, clientChangeId: entry.clientChangeId || entry.id },
    }),
  refusal: (entry) => ({
    patientName: entry.patientName,
    appointmentDate: dayOf(entry.appointmentDate),
    appointmentTime: entry.appointmentTime ?? '',
  }),
  afterAccepted: (workspace, entry) => ({
    ...workspace,
    appointments: appointmentsOf(workspace).map((appointment) =>
      sameId(appointment.id, entry.appointmentId) ? { ...appointment, status: entry.status, statusNote: entry.statusNote } : appointment,
    ),
  }),
};
