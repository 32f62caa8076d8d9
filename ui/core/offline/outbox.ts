// Offline Outbox: staff actions and chat messages made while the service could not be reached wait
// here, in local storage, until they are sent. Every operation reads the stored array afresh and
// writes it back whole, so two windows of the portal and a page reload all see the same queue.
//
// The Outbox knows entries only by what they all have (entryKinds.ts). Each feature defines its own
// kind of entry, queues it through appendOutboxEntry and reads it back with queuedEntriesOf; the
// kinds it replays are registered by app/. Entries whose type begins with "staff." are replayed here
// in queue order; chat messages are sent by the chats page.
import { currentSessionToken } from '../sessionToken';
import type { Workspace } from '../records';
import { entryKindOf, type QueuedEntry } from './entryKinds';
import { clearRefusals, recordRefusal, type Refusal } from './refusals';
import { readStoredList, removeStoredList } from './storedList';

export const OUTBOX_STORAGE_KEY = 'KELVORA_PORTAL_OUTBOX_V1';

const STAFF_PREFIX = 'staff.';

// Work that could not be stored must not be confirmed as saved offline.
export const OUTBOX_STORAGE_REFUSED = 'تعذر حفظ التغيير على هذا الجهاز لأن مساحة التخزين ممتلئة. حاول مرة أخرى بعد عودة الاتصال.';

/** Any stored entry; its kind's module knows the rest of its members. */
export type OutboxEntry = QueuedEntry;
/** An entry the Outbox replays itself, in queue order (its type begins with "staff."). */
export type StaffEntry = QueuedEntry;

// ---- Storage ----

function isEntry(value: unknown): value is OutboxEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as { id?: unknown; type?: unknown };
  return typeof entry.id === 'string' && typeof entry.type === 'string';
}

/** The stored queue, oldest first. Anything unreadable counts as an empty queue. */
export function readOutbox(): OutboxEntry[] {
  // Elements that are not entries at all cannot be sent or shown; they are left out.
  return readStoredList(OUTBOX_STORAGE_KEY, isEntry);
}

function writeOutbox(entries: OutboxEntry[]): void {
  try {
    window.localStorage.setItem(OUTBOX_STORAGE_KEY, JSON.stringify(entries));
  } catch (error) {
    // Work that cannot be stored must not be confirmed as saved: the caller shows this sentence.
    throw new Error(OUTBOX_STORAGE_REFUSED, { cause: error });
  }
}

/** prefix-<milliseconds>-<up to 8 base-36 digits of a random fraction> */
export function makeOutboxId(prefix: string): string {
  return `${prefix}-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

/** What a new entry of the type starts with: its id, its type, the time now and no retries. */
export function newEntry<T extends string>(id: string, type: T): { id: string; type: T; createdAt: string; retryCount: number } {
  return { id, type, createdAt: new Date().toISOString(), retryCount: 0 };
}

function isStaffEntry(entry: OutboxEntry): entry is StaffEntry {
  return entry.type.startsWith(STAFF_PREFIX);
}

// ---- Writing ----

/**
 * Appends an entry at the end of the queue; every queued entry `replaces` picks out leaves it (the
 * same request queued again, or an older copy of a list that is replaced whole).
 */
export function appendOutboxEntry<E extends QueuedEntry>(entry: E, replaces: (queued: OutboxEntry) => boolean = () => false): E {
  writeOutbox([...readOutbox().filter((queued) => !replaces(queued)), entry]);
  return entry;
}

/** Puts entries back at the head of the queue, each once (an entry already queued stays where it is). */
export function restoreOutboxEntries(entries: OutboxEntry[]): void {
  const queued = readOutbox();
  const known = new Set(queued.map((entry) => entry.id));
  writeOutbox([...entries.filter((entry) => isEntry(entry) && !known.has(entry.id)), ...queued]);
}

/** Removes every queued entry `doomed` picks out: work that can only fail once another was refused. */
export function removeOutboxEntries(doomed: (entry: OutboxEntry) => boolean): void {
  const entries = readOutbox();
  const kept = entries.filter((entry) => !doomed(entry));
  if (kept.length !== entries.length) writeOutbox(kept);
}

export function removeOutboxEntry(id: string): void {
  removeOutboxEntries((entry) => entry.id === id);
}

/** Empties the queue and the list of refusals kept beside it. */
export function clearOutbox(): void {
  removeStoredList(OUTBOX_STORAGE_KEY);
  clearRefusals();
}

// ---- Reading ----

/**
 * The queued entries of one type, in queue order, as the kind's own entry type. `entries` lets a
 * caller that has just read the queue pass it in.
 */
export function queuedEntriesOf<E extends QueuedEntry>(type: E['type'], entries: OutboxEntry[] = readOutbox()): E[] {
  return entries.filter((entry): entry is E => entry.type === type);
}

export function pendingStaffEntries(): StaffEntry[] {
  return readOutbox().filter(isStaffEntry);
}

/** Every unsent entry, staff work and chat messages alike; what a sign-out would throw away. */
export function unsentEntryCount(): number {
  return readOutbox().length;
}

/**
 * The Workspace as the service holds it once it has accepted the entry (a status change or a template
 * list laid over the Workspace held here, until a reload brings the service's own), as its kind says.
 */
export function workspaceAfterAccepted(workspace: Workspace, entry: StaffEntry): Workspace {
  const kind = entryKindOf(entry.type);
  return kind?.afterAccepted ? kind.afterAccepted(workspace, entry) : workspace;
}

/** Tells the entry's kind that the service has accepted it. */
export function noteAccepted(entry: StaffEntry): void {
  entryKindOf(entry.type)?.accepted?.(entry);
}

// ---- Sending ----

/** The HTTP status a failure carries, or undefined for a failure without an answer. */
export function failureStatus(error: unknown): number | undefined {
  if (typeof error !== 'object' || error === null) return undefined;
  const status = (error as { status?: unknown }).status;
  return typeof status === 'number' && status > 0 ? status : undefined;
}

/**
 * The service refused the entry for good; keeping it would block everything behind it. A 404 (the
 * appointment was deleted meanwhile) is as final as a 409: retrying can never succeed.
 */
export function isFinalRefusal(error: unknown): boolean {
  const status = failureStatus(error);
  return status === 400 || status === 404 || status === 409;
}

/**
 * Sends a queued entry: null once the service has accepted it, its failure once the service has
 * refused it for good (isFinalRefusal). Any other failure is thrown and leaves the entry queued.
 */
export async function finalRefusalOf(send: () => Promise<unknown> | null): Promise<{ failure: unknown } | null> {
  try {
    await send();
    return null;
  } catch (error) {
    if (!isFinalRefusal(error)) throw error;
    return { failure: error };
  }
}

/** What the refusal card shows of a refused entry, as its kind describes it. */
function refusalOf(entry: StaffEntry, error: unknown): Refusal {
  const message = error instanceof Error ? error.message : '';
  const details = entryKindOf(entry.type)?.refusal?.(entry) ?? { patientName: '', appointmentDate: '', appointmentTime: '' };
  return { id: entry.id, type: entry.type, message, status: failureStatus(error) ?? 0, ...details };
}

// Only the status of these writes matters: a 2xx answer with an unreadable body is accepted.
function sendStaffEntry(entry: StaffEntry, token: string): Promise<unknown> | null {
  // A staff type this version does not know: nothing to send, and it must not block the queue.
  return entryKindOf(entry.type)?.send(entry, token) ?? null;
}

export interface ReplayObserver {
  /**
   * Told of each entry the moment the service has accepted it, before it leaves the queue: what the
   * desk shows and builds on next must not fall back to the state before it.
   */
  onSent?: (entry: StaffEntry) => void | Promise<void>;
  /** The session token held now; the replay stops once it differs from the one it started with. */
  heldToken?: () => string;
}

function isQueued(id: string): boolean {
  return readOutbox().some((entry) => entry.id === id);
}

/**
 * Sends the staff entries queued when it starts, in order. Returns the ids accepted (or discarded
 * as unknown); a 400, 404 or 409 drops the entry into the list of refusals; any other failure stops the replay and is rethrown,
 * leaving that entry and all after it queued.
 */
export async function replayStaffEntries(token: string, observer: ReplayObserver = {}): Promise<string[]> {
  const sent: string[] = [];
  const heldToken = observer.heldToken ?? currentSessionToken;
  for (const entry of pendingStaffEntries()) {
    // A sign-out (or another account) since the start ends the replay before its next send; an
    // entry another window has sent or the user's sign-out removed meanwhile is not sent again.
    if (heldToken() !== token) break;
    // Work removed with an entry refused before it is not queued any more either.
    if (!isQueued(entry.id)) continue;
    const refused = await finalRefusalOf(() => sendStaffEntry(entry, token));
    if (!refused) {
      try {
        await observer.onSent?.(entry);
      } catch (error) {
        console.error('[outbox] an accepted entry could not be shown', error);
      }
      removeOutboxEntry(entry.id);
      sent.push(entry.id);
      continue;
    }
    removeOutboxEntry(entry.id);
    recordRefusal(refusalOf(entry, refused.failure));
    entryKindOf(entry.type)?.refused?.(entry);
  }
  return sent;
}
