// The weekly template list as queued work: how the Outbox sends it, how the refusal card names it,
// and what the Workspace (and the list kept for a restart) becomes once the service has it.
import { apiWrite } from '../core/api';
import { keepAcceptedShifts } from '../core/offline/acceptedShifts';
import type { EntryKind } from '../core/offline/entryKinds';
import { SHIFTS_ENTRY, type ShiftsUpdateEntry } from '../core/offline/outbox';

export const TEMPLATE_REFUSAL_LABEL = 'القالب الأسبوعي';

export const shiftsUpdateKind: EntryKind<ShiftsUpdateEntry> = {
  type: SHIFTS_ENTRY,
  send: (entry, token) =>
    apiWrite(entry.endpoint, { method: 'PATCH', token, body: { shifts: entry.shifts, clientChangeId: entry.clientChangeId || entry.id } }),
  refusalLabel: () => TEMPLATE_REFUSAL_LABEL,
  afterAccepted: (workspace, entry) => ({ ...workspace, doctor: { ...workspace.doctor, shifts: entry.shifts } }),
  accepted: (entry) => keepAcceptedShifts(entry.shifts),
};
