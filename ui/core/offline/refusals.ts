// Queued work the service refused for good (400, 404, 409). The replay drops such an entry so that
// the queue goes on, but the desk must learn of it: a walk-in announced to the patient must not
// vanish without a word. Each refusal is kept here, in local storage beside the Outbox and under
// the same rules (read afresh on every call, unreadable storage reads as empty, cleared with it),
// until the user dismisses it.
import type { WalkInBody } from './optimistic';
import { readStoredList, removeStoredList } from './storedList';

export const REFUSALS_STORAGE_KEY = 'KELVORA_PORTAL_REFUSALS_V1';

export interface Refusal {
  /** The refused entry's id. */
  id: string;
  /** The refused entry's type. */
  type: string;
  patientName: string;
  /** yyyy-mm-dd, or empty when the entry did not say. */
  appointmentDate: string;
  appointmentTime: string;
  /** The sentence of the service's answer. */
  message: string;
  status: number;
  /** The booking of a refused walk-in, to book it again at another time. */
  walkIn?: WalkInBody;
}

function isRefusal(value: unknown): value is Refusal {
  if (typeof value !== 'object' || value === null) return false;
  const refusal = value as { id?: unknown; type?: unknown; message?: unknown };
  return typeof refusal.id === 'string' && typeof refusal.type === 'string' && typeof refusal.message === 'string';
}

export function readRefusals(): Refusal[] {
  return readStoredList(REFUSALS_STORAGE_KEY, isRefusal);
}

function writeRefusals(refusals: Refusal[]): void {
  try {
    if (refusals.length === 0) window.localStorage.removeItem(REFUSALS_STORAGE_KEY);
    else window.localStorage.setItem(REFUSALS_STORAGE_KEY, JSON.stringify(refusals));
  } catch (error) {
    // The entry is gone from the queue either way; a full storage costs only the row, never the queue.
    console.error('[outbox] a refusal could not be kept', error);
  }
}

/** Keeps one refusal; a second one for the same entry replaces the first. */
export function recordRefusal(refusal: Refusal): void {
  writeRefusals([...readRefusals().filter((kept) => kept.id !== refusal.id), refusal]);
}

export function dismissRefusal(id: string): void {
  const refusals = readRefusals();
  const kept = refusals.filter((refusal) => refusal.id !== id);
  if (kept.length !== refusals.length) writeRefusals(kept);
}

export function clearRefusals(): void {
  removeStoredList(REFUSALS_STORAGE_KEY);
}
