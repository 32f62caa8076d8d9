// The last template list the service accepted from this desk, kept in local storage with the moment
// it was accepted. The Workspace held in memory takes it at once, but the copy of the Workspace
// stored for a restart may be older: after a reload, until a Workspace loaded after that moment
// arrives, the weekly page shows and builds on this list.
import type { Shift } from '../records';

export const ACCEPTED_SHIFTS_STORAGE_KEY = 'KELVORA_PORTAL_ACCEPTED_SHIFTS_V1';

interface AcceptedShifts {
  shifts: Shift[];
  acceptedAt: number;
}

export function keepAcceptedShifts(shifts: Shift[], acceptedAt: number = Date.now()): void {
  try {
    window.localStorage.setItem(ACCEPTED_SHIFTS_STORAGE_KEY, JSON.stringify({ shifts, acceptedAt }));
  } catch {
    // Without storage only the Workspace in memory holds the list, as before a reload.
  }
}

/** The accepted list when it is newer than the Workspace loaded (or laid over) at `workspaceAt`. */
export function acceptedShiftsAfter(workspaceAt: number): Shift[] | null {
  let kept: Partial<AcceptedShifts> | null;
  try {
    kept = JSON.parse(window.localStorage.getItem(ACCEPTED_SHIFTS_STORAGE_KEY) ?? 'null') as Partial<AcceptedShifts> | null;
  } catch {
    return null;
  }
  if (!kept || !Array.isArray(kept.shifts) || typeof kept.acceptedAt !== 'number') return null;
  return kept.acceptedAt > workspaceAt ? kept.shifts : null;
}
