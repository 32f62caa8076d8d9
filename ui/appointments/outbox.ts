// Offline Outbox: changes made while the service cannot be reached wait here, in local storage,
// until the sync driver sends them.
export const OUTBOX_STORAGE_KEY = 'KELVORA_PORTAL_OUTBOX_V1';

export function clearOutbox(): void {
  try {
    window.localStorage.removeItem(OUTBOX_STORAGE_KEY);
  } catch {
    // Storage that cannot be reached holds nothing to clear.
  }
}
