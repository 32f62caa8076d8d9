// Signing out clears the Outbox, so unsent work would be lost without a word. The sidebar's
// sign-out asks first whenever something is still queued.
import { unsentEntryCount } from '../../core/offline/outbox';

export function unsentWorkQuestion(count: number): string {
  return `لديك ${count} تغييرات لم تُرسل بعد وستُحذف عند تسجيل الخروج، هل تريد تسجيل الخروج؟`;
}

/** True when signing out may go ahead: nothing is queued, or the user accepted losing it. */
export function confirmSignOut(confirm: (question: string) => boolean = (q) => window.confirm(q)): boolean {
  const count = unsentEntryCount();
  return count === 0 || confirm(unsentWorkQuestion(count));
}

let persistenceAsked = false;

/**
 * Asks once per run for persistent storage, so that the browser does not evict the Outbox under
 * storage pressure. Platforms without the request (or that refuse it) simply keep the default.
 */
export function requestPersistentStorage(): void {
  if (persistenceAsked) return;
  persistenceAsked = true;
  const storage = typeof navigator === 'undefined' ? undefined : navigator.storage;
  if (!storage || typeof storage.persist !== 'function') return;
  const already = typeof storage.persisted === 'function' ? storage.persisted() : Promise.resolve(false);
  already
    .then((persisted) => (persisted ? true : storage.persist()))
    .catch((error: unknown) => console.warn('[shell] persistent storage request failed:', error));
}
