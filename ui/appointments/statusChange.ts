// Status changes from the board: which changes an appointment offers, and sending one by the
// producer rule — queued at once while offline, queued when the request got no answer, shown as a
// refusal otherwise.
import { SETTABLE_STATUSES, type SettableStatus } from '../core/appointmentStatus';
import { isNetworkFailure } from '../core/errors';
import { failureMessage } from '../core/failures';
import {
  STATUS_ENTRY,
  enqueueStatusChange,
  makeStatusChangeId,
  pendingWalkInAppointments,
  type StatusChangeEntry,
} from './outboxKinds';
import { queuedEntriesOf } from '../core/offline/outbox';
import { PENDING_WALK_IN_NOTE } from '../core/offline/optimistic';
import { sameId, type Appointment } from '../core/records';
import { sendStatusChange } from './api';

export const DEFAULT_STATUS_NOTE = 'تحديث من بوابة العمل';
export const STATUS_CHANGE_FAILED = 'حدث خطأ أثناء التحديث';
/** What the desk is told of a queued change: kept for want of a connection, or waiting its turn online. */
export const STATUS_SAVED_OFFLINE = 'تم حفظ تحديث الموعد بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.';
export const STATUS_QUEUED_BEHIND = 'تم حفظ تحديث الموعد. سيُرسل بعد التغييرات المنتظرة.';

/** Every settable status other than the current one, in the order the panel shows them. */
export function statusActionsFor(status: string): SettableStatus[] {
  return SETTABLE_STATUSES.filter((target) => target !== status);
}

/**
 * The note the status dialog starts with: the appointment's current one. A walk-in still waiting in
 * the Outbox carries the client's own waiting note, which is not a note of the record: it would be
 * sent as the new status's note if the desk saved without typing.
 */
export function initialStatusNote(appointment: Pick<Appointment, 'statusNote' | 'pendingSync'>): string {
  if (appointment.pendingSync && appointment.statusNote === PENDING_WALK_IN_NOTE) return '';
  return appointment.statusNote ?? '';
}

/** The note as sent: trimmed, and never empty. */
export function noteToSend(note: string): string {
  return note.trim() || DEFAULT_STATUS_NOTE;
}

/**
 * A walk-in still waiting in the Outbox is unknown to the service: its status change waits behind the
 * booking in the queue, so that the replay sends the booking first.
 */
export function waitsForQueuedBooking(appointment: Appointment): boolean {
  return pendingWalkInAppointments().some((queued) => sameId(queued.id, appointment.id));
}

/**
 * An earlier change of the same appointment still waits in the Outbox (perhaps already stored by the
 * service, its answer lost): a new change sent at once would reach the service first and be undone by
 * the older one when the queue is replayed. It waits behind it instead, so the last change set wins.
 */
export function waitsForQueuedChange(appointment: Appointment): boolean {
  return queuedEntriesOf<StatusChangeEntry>(STATUS_ENTRY).some((entry) => sameId(entry.appointmentId, appointment.id));
}

export type StatusChangeOutcome =
  | { kind: 'sent'; statusNote: string }
  | { kind: 'queued'; statusNote: string; notice: string }
  | { kind: 'refused'; message: string };

export interface StatusChangeContext {
  isOnline?: () => boolean;
  /**
   * The change's id, made before its first send; the same change sent again (or queued) carries it
   * every time. A new one is made when the caller gives none.
   */
  changeId?: string;
}

export async function changeAppointmentStatus(
  appointment: Appointment,
  status: SettableStatus,
  note: string,
  { isOnline = () => navigator.onLine, changeId = makeStatusChangeId(appointment.id) }: StatusChangeContext = {},
): Promise<StatusChangeOutcome> {
  const statusNote = noteToSend(note);
  const queue = (notice: string): StatusChangeOutcome => {
    try {
      enqueueStatusChange(appointment, status, statusNote, changeId);
    } catch (failure) {
      // Local storage refused the entry: nothing was saved, so it must not read as saved.
      return { kind: 'refused', message: failureMessage(failure) || STATUS_CHANGE_FAILED };
    }
    return { kind: 'queued', statusNote, notice };
  };
  if (!isOnline()) return queue(STATUS_SAVED_OFFLINE);
  if (waitsForQueuedBooking(appointment) || waitsForQueuedChange(appointment)) return queue(STATUS_QUEUED_BEHIND);
  try {
    await sendStatusChange(appointment.id, status, statusNote, changeId);
    return { kind: 'sent', statusNote };
  } catch (failure) {
    console.error('The status change failed', failure);
    if (isNetworkFailure(failure)) return queue(STATUS_SAVED_OFFLINE);
    return { kind: 'refused', message: failureMessage(failure) || STATUS_CHANGE_FAILED };
  }
}
