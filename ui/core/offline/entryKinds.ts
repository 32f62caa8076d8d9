// Kinds of queued work. The Outbox stores entries, keeps their order and replays them; how an entry
// is sent, how the refusal card names it and what the Workspace becomes once the service has it
// belong to the feature that queues it. Each feature describes its kind here, and app/ registers
// them all at start, so that a new kind of queued work touches its own feature only.
import type { Workspace } from '../records';
import type { Refusal } from './refusals';

/** What every queued entry has; a kind adds its own members. */
export interface QueuedEntry {
  id: string;
  type: string;
  createdAt: string;
  retryCount: number;
}

/** What the refusal card keeps of a refused entry beyond its id, type, message and status. */
export type RefusalDetails = Pick<Refusal, 'patientName' | 'appointmentDate' | 'appointmentTime' | 'walkIn'>;

export interface EntryKind<E extends QueuedEntry = QueuedEntry> {
  type: string;
  /** Sends the entry with the session token; only the answer's status matters. */
  send(entry: E, token: string): Promise<unknown>;
  /** What the refusal card keeps of the entry when the service refuses it for good. */
  refusal?(entry: E): RefusalDetails;
  /** The card's name for a refusal of this kind; by default the patient, date and time. */
  refusalLabel?(refusal: Refusal): string;
  /** The Workspace as the service holds it once it has accepted the entry. */
  afterAccepted?(workspace: Workspace, entry: E): Workspace;
  /** Told once the service has accepted the entry, before it leaves the queue. */
  accepted?(entry: E): void;
  /** Told once the entry has been refused for good and left the queue: work queued behind it that can only fail goes too. */
  refused?(entry: E): void;
}

const kinds = new Map<string, EntryKind>();

/** Registers a kind of entry; registering a type again replaces its kind. */
export function registerEntryKind<E extends QueuedEntry>(kind: EntryKind<E>): void {
  kinds.set(kind.type, kind as unknown as EntryKind);
}

/** The registered kind of an entry type, or undefined for a type this version does not know. */
export function entryKindOf(type: string): EntryKind | undefined {
  return kinds.get(type);
}
