// The weekly template list as queued work: its entry, kept once (the complete list as it should be),
// how the Outbox sends it, how the refusal card names it, and what the Workspace (and the list kept
// for a restart) becomes once the service has it.
import { apiWrite } from '../core/api';
import { keepAcceptedShifts } from '../core/offline/acceptedShifts';
import type { EntryKind, QueuedEntry } from '../core/offline/entryKinds';
import { appendOutboxEntry, makeOutboxId, newEntry, queuedEntriesOf } from '../core/offline/outbox';
import type { Shift } from '../core/records';

export const SHIFTS_ENTRY = 'staff.shifts.update';

export interface ShiftsUpdateEntry extends QueuedEntry {
  type: typeof SHIFTS_ENTRY;
  /** The list's own change id (the entry's id), sent with it every time, as for a status change. */
  clientChangeId?: string;
  shifts: Shift[];
  endpoint: string;
  summary: string;
}

/** The id of one change of the template list, made before its first send. */
export function makeShiftsChangeId(): string {
  return makeOutboxId('shifts');
}

/** Keeps one shifts entry: the complete list as it should be, at the end of the queue. */
export function enqueueShiftsUpdate(
  shifts: Shift[],
  endpoint: string,
  summary: string,
  clientChangeId: string = makeShiftsChangeId(),
): ShiftsUpdateEntry {
  return appendOutboxEntry<ShiftsUpdateEntry>(
    { ...newEntry(clientChangeId, SHIFTS_ENTRY), clientChangeId, shifts, endpoint, summary },
    (queued) => queued.type === SHIFTS_ENTRY,
  );
}

export function latestShiftsUpdate(): ShiftsUpdateEntry | null {
  return queuedEntriesOf<ShiftsUpdateEntry>(SHIFTS_ENTRY).at(-1) ?? null;
}

export const TEMPLATE_REFUSAL_LABEL = 'القالب الأسبوعي';

export const shiftsUpdateKind: EntryKind<ShiftsUpdateEntry> = {
  type: SHIFTS_ENTRY,
  send: (entry, token) =>
    apiWrite(entry.endpoint, { method: 'PATCH', token, body: { shifts: entry.shifts, clientChangeId: entry.clientChangeId || entry.id } }),
  refusalLabel: () => TEMPLATE_REFUSAL_LABEL,
  afterAccepted: (workspace, entry) => ({ ...workspace, doctor: { ...workspace.doctor, shifts: entry.shifts } }),
  accepted: (entry) => keepAcceptedShifts(entry.shifts),
};
