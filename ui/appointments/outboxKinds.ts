// The board's kinds of queued work, walk-in bookings and status changes: their entries, how they are
// queued and laid over the Workspace for display, how the Outbox sends them, what the refusal card
// keeps of them, and what the Workspace becomes once the service has them.
import { apiWrite, pathSegment } from '../core/api';
import type { EntryKind, QueuedEntry } from '../core/offline/entryKinds';
import { applyStatusOverlay, makePendingWalkIn, type StatusOverride, type WalkInBody } from '../core/offline/optimistic';
import {
  appendOutboxEntry,
  makeOutboxId,
  newEntry,
  queuedEntriesOf,
  readOutbox,
  removeOutboxEntries,
  type OutboxEntry,
} from '../core/offline/outbox';
import { appointmentsOf, idText, sameId, type Appointment, type Identifier, type Workspace } from '../core/records';

export const WALK_IN_ENTRY = 'staff.appointment.walkIn';
export const STATUS_ENTRY = 'staff.appointment.status';

export interface WalkInEntry extends QueuedEntry {
  type: typeof WALK_IN_ENTRY;
  clientRequestId: string;
  data: WalkInBody;
  optimisticAppointment: Appointment;
}

export interface StatusChangeEntry extends QueuedEntry {
  type: typeof STATUS_ENTRY;
  /**
   * The change's own id, sent with it every time (the entry's id): the service applies a change once,
   * and never an old copy delivered late over a newer change of the same appointment.
   */
  clientChangeId?: string;
  appointmentId: Identifier;
  status: string;
  statusNote: string;
  patientName: string;
  /** When the appointment is, as the record had it: a description for the refusal card, never sent. */
  appointmentDate?: string;
  appointmentTime?: string;
}

// ---- Queueing ----

/** The id of one status change, made before its first send and kept by its entry if it is queued. */
export function makeStatusChangeId(appointmentId: Identifier): string {
  return makeOutboxId(`status-${idText(appointmentId)}`);
}

/** Queues a walk-in booking; the same request queued again replaces its entry. */
export function enqueueWalkIn(data: WalkInBody, workspace: Workspace | undefined): WalkInEntry {
  const clientRequestId = data.clientRequestId || makeOutboxId('portal-walkin');
  const base = newEntry(`walkin-${clientRequestId}`, WALK_IN_ENTRY);
  const entry: WalkInEntry = {
    ...base,
    clientRequestId,
    data: { ...data, clientRequestId },
    optimisticAppointment: makePendingWalkIn(data, clientRequestId, workspace, base.createdAt),
  };
  return appendOutboxEntry(entry, (queued) => queued.id === entry.id);
}

/**
 * Appends a status change. A change already sent once comes with the id it was sent with; queued
 * again under that id (its answer lost twice), it stays the one entry it is.
 */
export function enqueueStatusChange(
  appointment: Appointment,
  status: string,
  statusNote: string,
  clientChangeId: string = makeStatusChangeId(appointment.id),
): StatusChangeEntry {
  const known = queuedEntriesOf<StatusChangeEntry>(STATUS_ENTRY).find((entry) => entry.id === clientChangeId);
  if (known) return known;
  return appendOutboxEntry<StatusChangeEntry>({
    ...newEntry(clientChangeId, STATUS_ENTRY),
    clientChangeId,
    appointmentId: appointment.id,
    status,
    statusNote,
    patientName: appointment.patientName ?? '',
    appointmentDate: appointment.appointmentDate ?? '',
    appointmentTime: appointment.appointmentTime ?? '',
  });
}

// ---- Reading ----

function walkInsOf(entries: OutboxEntry[]): Appointment[] {
  return queuedEntriesOf<WalkInEntry>(WALK_IN_ENTRY, entries).map((entry) => entry.optimisticAppointment);
}

function overridesOf(entries: OutboxEntry[]): Map<string, StatusOverride> {
  const overrides = new Map<string, StatusOverride>();
  // Later entries overwrite earlier ones: the change queued last wins.
  for (const entry of queuedEntriesOf<StatusChangeEntry>(STATUS_ENTRY, entries)) {
    overrides.set(idText(entry.appointmentId), { status: entry.status, statusNote: entry.statusNote, pendingSync: true });
  }
  return overrides;
}

export function pendingWalkInAppointments(): Appointment[] {
  return walkInsOf(readOutbox());
}

/** Keyed by the appointment id as text. */
export function pendingStatusOverrides(): Map<string, StatusOverride> {
  return overridesOf(readOutbox());
}

/**
 * The appointments the board shows: queued walk-ins the Workspace does not hold yet, then the
 * Workspace's appointments, each with its queued status laid over it. A walk-in still waiting in
 * the queue can carry a queued status change of its own (it is addressed by its pending id).
 * `entries` lets a caller that has just read the queue pass it in.
 */
export function optimisticAppointmentList(workspace: Workspace | undefined, entries: OutboxEntry[] = readOutbox()): Appointment[] {
  const appointments = appointmentsOf(workspace);
  const knownRequests = new Set<string>();
  for (const appointment of appointments) {
    if (appointment.clientRequestId) knownRequests.add(appointment.clientRequestId);
  }
  const overrides = overridesOf(entries);
  const overlay = (list: Appointment[]) =>
    overrides.size === 0 ? list : list.map((appointment) => applyStatusOverlay(appointment, overrides.get(idText(appointment.id))));
  const walkIns = walkInsOf(entries).filter(
    (appointment) => !appointment.clientRequestId || !knownRequests.has(appointment.clientRequestId),
  );
  const shown = overlay(appointments);
  return walkIns.length === 0 ? shown.slice() : [...overlay(walkIns), ...shown];
}

// ---- Sending ----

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
    removeOutboxEntries(
      (queued) => queued.type === STATUS_ENTRY && sameId((queued as StatusChangeEntry).appointmentId, pendingId),
    );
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
