// Offline Outbox: staff actions and chat messages made while the service could not be reached wait
// here, in local storage, until they are sent. Every operation reads the stored array afresh and
// writes it back whole, so two windows of the portal and a page reload all see the same queue.
import { currentSessionToken } from '../sessionToken';
import {
  appointmentsOf,
  idText,
  sameId,
  type Appointment,
  type Identifier,
  type Shift,
  type Workspace,
} from '../records';
import { applyStatusOverlay, makePendingWalkIn, type StatusOverride, type WalkInBody } from './optimistic';
import { entryKindOf, type QueuedEntry } from './entryKinds';
import { clearRefusals, recordRefusal, type Refusal } from './refusals';
import { readStoredList, removeStoredList } from './storedList';

export const OUTBOX_STORAGE_KEY = 'KELVORA_PORTAL_OUTBOX_V1';

export const WALK_IN_ENTRY = 'staff.appointment.walkIn';
export const STATUS_ENTRY = 'staff.appointment.status';
export const SHIFTS_ENTRY = 'staff.shifts.update';
export const CHAT_ENTRY = 'chat.message';

const STAFF_PREFIX = 'staff.';

// Work that could not be stored must not be confirmed as saved offline.
export const OUTBOX_STORAGE_REFUSED = 'تعذر حفظ التغيير على هذا الجهاز لأن مساحة التخزين ممتلئة. حاول مرة أخرى بعد عودة الاتصال.';

type EntryBase = Omit<QueuedEntry, 'type'>;

export interface WalkInEntry extends EntryBase {
  type: typeof WALK_IN_ENTRY;
  clientRequestId: string;
  data: WalkInBody;
  optimisticAppointment: Appointment;
}

export interface StatusChangeEntry extends EntryBase {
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

export interface ShiftsUpdateEntry extends EntryBase {
  type: typeof SHIFTS_ENTRY;
  /** The list's own change id (the entry's id), as for a status change. */
  clientChangeId?: string;
  shifts: Shift[];
  endpoint: string;
  summary: string;
}

export interface ChatMessageEntry extends EntryBase {
  type: typeof CHAT_ENTRY;
  chatId: string;
  text: string;
  authorId: string;
  clientMessageId: string;
}

export type OutboxEntry = WalkInEntry | StatusChangeEntry | ShiftsUpdateEntry | ChatMessageEntry;
export type StaffEntry = WalkInEntry | StatusChangeEntry | ShiftsUpdateEntry;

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

function nowIso(): string {
  return new Date().toISOString();
}

/** prefix-<milliseconds>-<up to 8 base-36 digits of a random fraction> */
export function makeOutboxId(prefix: string): string {
  return `${prefix}-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

/** The id of one status change, made before its first send and kept by its entry if it is queued. */
export function makeStatusChangeId(appointmentId: Identifier): string {
  return makeOutboxId(`status-${idText(appointmentId)}`);
}

/** The id of one change of the template list, made before its first send. */
export function makeShiftsChangeId(): string {
  return makeOutboxId('shifts');
}

function isStaffEntry(entry: OutboxEntry): entry is StaffEntry {
  return entry.type.startsWith(STAFF_PREFIX);
}

// ---- Writing ----

export function enqueueChatMessage(
  chatId: Identifier,
  text: string,
  authorId: string,
  clientMessageId?: string,
): ChatMessageEntry {
  const id = makeOutboxId(`chat-${idText(chatId)}`);
  const entry: ChatMessageEntry = {
    id,
    type: CHAT_ENTRY,
    createdAt: nowIso(),
    retryCount: 0,
    chatId: idText(chatId),
    text,
    authorId,
    clientMessageId: clientMessageId || id,
  };
  writeOutbox([...readOutbox(), entry]);
  return entry;
}

export function enqueueWalkIn(data: WalkInBody, workspace: Workspace | undefined): WalkInEntry {
  const clientRequestId = data.clientRequestId || makeOutboxId('portal-walkin');
  const createdAt = nowIso();
  const entry: WalkInEntry = {
    id: `walkin-${clientRequestId}`,
    type: WALK_IN_ENTRY,
    createdAt,
    retryCount: 0,
    clientRequestId,
    data: { ...data, clientRequestId },
    optimisticAppointment: makePendingWalkIn(data, clientRequestId, workspace, createdAt),
  };
  writeOutbox([...readOutbox().filter((queued) => queued.id !== entry.id), entry]);
  return entry;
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
  const queued = readOutbox();
  const known = queued.find((entry): entry is StatusChangeEntry => entry.type === STATUS_ENTRY && entry.id === clientChangeId);
  if (known) return known;
  const entry: StatusChangeEntry = {
    id: clientChangeId,
    type: STATUS_ENTRY,
    createdAt: nowIso(),
    retryCount: 0,
    clientChangeId,
    appointmentId: appointment.id,
    status,
    statusNote,
    patientName: appointment.patientName ?? '',
    appointmentDate: appointment.appointmentDate ?? '',
    appointmentTime: appointment.appointmentTime ?? '',
  };
  writeOutbox([...queued, entry]);
  return entry;
}

/** Keeps one shifts entry: the complete list as it should be, at the end of the queue. */
export function enqueueShiftsUpdate(
  shifts: Shift[],
  endpoint: string,
  summary: string,
  clientChangeId: string = makeShiftsChangeId(),
): ShiftsUpdateEntry {
  const entry: ShiftsUpdateEntry = {
    id: clientChangeId,
    type: SHIFTS_ENTRY,
    createdAt: nowIso(),
    retryCount: 0,
    clientChangeId,
    shifts,
    endpoint,
    summary,
  };
  writeOutbox([...readOutbox().filter((queued) => queued.type !== SHIFTS_ENTRY), entry]);
  return entry;
}

/** Puts entries back at the head of the queue, each once (an entry already queued stays where it is). */
export function restoreOutboxEntries(entries: OutboxEntry[]): void {
  const queued = readOutbox();
  const known = new Set(queued.map((entry) => entry.id));
  writeOutbox([...entries.filter((entry) => isEntry(entry) && !known.has(entry.id)), ...queued]);
}

export function removeOutboxEntry(id: string): void {
  const entries = readOutbox();
  const kept = entries.filter((entry) => entry.id !== id);
  if (kept.length !== entries.length) writeOutbox(kept);
}

/** Empties the queue and the list of refusals kept beside it. */
export function clearOutbox(): void {
  removeStoredList(OUTBOX_STORAGE_KEY);
  clearRefusals();
}

// ---- Reading ----

export function pendingStaffEntries(): StaffEntry[] {
  return readOutbox().filter(isStaffEntry);
}

export function pendingChatMessages(chatId: Identifier): ChatMessageEntry[] {
  return readOutbox().filter(
    (entry): entry is ChatMessageEntry => entry.type === CHAT_ENTRY && sameId(entry.chatId, chatId),
  );
}

/** Every unsent entry, staff work and chat messages alike; what a sign-out would throw away. */
export function unsentEntryCount(): number {
  return readOutbox().length;
}

function walkInsOf(entries: OutboxEntry[]): Appointment[] {
  return entries
    .filter((entry): entry is WalkInEntry => entry.type === WALK_IN_ENTRY)
    .map((entry) => entry.optimisticAppointment);
}

function overridesOf(entries: OutboxEntry[]): Map<string, StatusOverride> {
  const overrides = new Map<string, StatusOverride>();
  for (const entry of entries) {
    // Later entries overwrite earlier ones: the change queued last wins.
    if (entry.type === STATUS_ENTRY) {
      overrides.set(idText(entry.appointmentId), {
        status: entry.status,
        statusNote: entry.statusNote,
        pendingSync: true,
      });
    }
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

export function latestShiftsUpdate(): ShiftsUpdateEntry | null {
  const entries = readOutbox();
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const entry = entries[i];
    if (entry.type === SHIFTS_ENTRY) return entry;
  }
  return null;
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
function isFinalRefusal(error: unknown): boolean {
  const status = failureStatus(error);
  return status === 400 || status === 404 || status === 409;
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
    let accepted = true;
    let refusal: unknown;
    try {
      await sendStaffEntry(entry, token);
    } catch (error) {
      if (!isFinalRefusal(error)) throw error;
      accepted = false;
      refusal = error;
    }
    if (accepted) {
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
    recordRefusal(refusalOf(entry, refusal));
    entryKindOf(entry.type)?.refused?.(entry);
  }
  return sent;
}

/** Removes every queued entry `doomed` picks out: work that can only fail once another was refused. */
export function removeOutboxEntries(doomed: (entry: OutboxEntry) => boolean): void {
  const entries = readOutbox();
  const kept = entries.filter((entry) => !doomed(entry));
  if (kept.length !== entries.length) writeOutbox(kept);
}

/**
 * Sends the queued messages of one chat through the chats page's own send operation; each message
 * refused for good leaves the queue and is told to `onRefused`.
 */
export async function flushChatMessages(
  chatId: Identifier,
  send: (text: string, clientMessageId: string) => Promise<unknown>,
  onRefused?: (entry: ChatMessageEntry, failure: unknown) => void,
): Promise<string[]> {
  const sent: string[] = [];
  for (const entry of pendingChatMessages(chatId)) {
    let refusal: unknown;
    let accepted = true;
    try {
      await send(entry.text, entry.clientMessageId || entry.id);
    } catch (error) {
      if (!isFinalRefusal(error)) throw error;
      accepted = false;
      refusal = error;
    }
    removeOutboxEntry(entry.id);
    if (accepted) sent.push(entry.id);
    else onRefused?.(entry, refusal);
  }
  return sent;
}
