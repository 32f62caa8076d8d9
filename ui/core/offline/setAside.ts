// Work queued under a session the service ended (401) is not thrown away with the session: it is kept
// aside, bound to the account that queued it. The same account signing in again takes it back into
// the Outbox, where it is replayed; another account signing in discards it, since one desk's work
// must never be sent under someone else's name. Access withdrawn (403), a deliberate sign-out and a
// start without a session discard it as they discard the Outbox.
import { removeStoredList } from './storedList';
import { clearOutbox, readOutbox, restoreOutboxEntries, type OutboxEntry } from './outbox';

export const SET_ASIDE_STORAGE_KEY = 'KELVORA_PORTAL_OUTBOX_SET_ASIDE_V1';

interface SetAsideWork {
  account: string;
  accountName: string;
  entries: OutboxEntry[];
}

export function readSetAside(): SetAsideWork | null {
  try {
    const raw = window.localStorage.getItem(SET_ASIDE_STORAGE_KEY);
    if (!raw) return null;
    const parsed = JSON.parse(raw) as Partial<SetAsideWork> | null;
    if (!parsed || typeof parsed.account !== 'string' || parsed.account === '' || !Array.isArray(parsed.entries)) return null;
    return { account: parsed.account, accountName: String(parsed.accountName ?? ''), entries: parsed.entries };
  } catch {
    return null;
  }
}

export function clearSetAside(): void {
  removeStoredList(SET_ASIDE_STORAGE_KEY);
}

/**
 * Moves everything queued aside for the account, added to what an earlier ended session of the same
 * account left. Returns whether work now waits aside for the account: false when the account is
 * unknown, when nothing is queued or kept for it, or when storage refuses.
 */
export function setOutboxAside(account: string, accountName: string): boolean {
  if (!account) return false;
  const entries = readOutbox();
  const earlier = readSetAside();
  const kept = earlier && earlier.account === account ? earlier.entries : [];
  // The Workspace reload and a replay may both be refused, in either order: the second refusal finds
  // the queue already aside, and must not let the sign-out discard it.
  if (entries.length === 0) return kept.length > 0;
  try {
    const work: SetAsideWork = { account, accountName, entries: [...kept, ...entries] };
    window.localStorage.setItem(SET_ASIDE_STORAGE_KEY, JSON.stringify(work));
  } catch (error) {
    console.error('[outbox] queued work could not be kept aside', error);
    return false;
  }
  clearOutbox();
  return true;
}

/**
 * After a sign-in: the account's own set-aside work goes back to the head of the Outbox; another
 * account's is discarded. Returns how many entries came back.
 */
export function takeSetAsideFor(account: string): number {
  const work = readSetAside();
  if (!work || !account) return 0;
  clearSetAside();
  if (work.account !== account) return 0;
  restoreOutboxEntries(work.entries);
  return work.entries.length;
}

/** The one line the sign-in screen shows while work waits for an account; empty when none does. */
export function setAsideNotice(): string {
  const work = readSetAside();
  if (!work || work.entries.length === 0) return '';
  const who = work.accountName ? `حساب ${work.accountName}` : 'الحساب الذي سجّلها';
  return `${work.entries.length} تغييرات محفوظة بانتظار ${who}: تُرسل عند تسجيل الدخول به، وتُحذف عند تسجيل الدخول بحساب آخر.`;
}
