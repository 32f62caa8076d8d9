// The team pages' requests: the doctor's secretaries (pending and approved), their approval and
// removal, and the weekly templates, which are written through the doctor-profile endpoint.
import { pathSegment, sessionRequest, sessionWrite } from '../core/api';
import type { Shift } from '../core/records';
import { staffEntriesFrom, type StaffEntry } from './staff';

export const SHIFTS_PATH = '/api/profile/doctor';

interface ListAnswer {
  data?: unknown;
}

async function listOf(path: string): Promise<Record<string, unknown>[]> {
  const answer = await sessionRequest<ListAnswer | undefined>(path);
  return Array.isArray(answer?.data) ? (answer.data as Record<string, unknown>[]) : [];
}

/** The approved secretaries, each with its id chosen. */
export async function loadApprovedSecretaries(): Promise<StaffEntry[]> {
  return staffEntriesFrom(await listOf('/api/secretaries'), true);
}

/**
 * Both lists, asked for together: pending requests first, then approved secretaries, each in the
 * service's order. When both are refused, the pending list's refusal is the one reported.
 */
export async function loadStaff(): Promise<StaffEntry[]> {
  const [pending, approved] = await Promise.allSettled([listOf('/api/secretaries/pending'), listOf('/api/secretaries')]);
  if (pending.status === 'rejected') throw pending.reason;
  if (approved.status === 'rejected') throw approved.reason;
  return [...staffEntriesFrom(pending.value, false), ...staffEntriesFrom(approved.value, true)];
}

/** The id goes into the path as exactly one segment, whatever characters it holds. */
export function approveSecretary(id: string): Promise<void> {
  return sessionWrite(`/api/secretaries/${pathSegment(id)}/approve`, { method: 'POST' });
}

/** Rejects a join request or withdraws an approved secretary's access. */
export function removeSecretary(id: string): Promise<void> {
  return sessionWrite(`/api/secretaries/${pathSegment(id)}`, { method: 'DELETE' });
}

/** Replaces the doctor's whole template list; `clientChangeId` names this one change of it. */
export function saveShifts(shifts: Shift[], clientChangeId: string): Promise<void> {
  return sessionWrite(SHIFTS_PATH, { method: 'PATCH', body: { shifts, clientChangeId } });
}
