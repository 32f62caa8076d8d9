// The storage rule of the Outbox and the lists kept beside it: a JSON array under one key, read
// afresh on every call; a missing key, text that is not JSON, or JSON that is not an array reads as
// an empty list, and elements that fail `accepts` are left out.
export function readStoredList<T>(key: string, accepts: (value: unknown) => value is T): T[] {
  let raw: string | null;
  try {
    raw = window.localStorage.getItem(key);
  } catch {
    return [];
  }
  if (!raw) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(accepts) : [];
  } catch {
    return [];
  }
}

/** Removes a stored list; storage that cannot be reached holds nothing to remove. */
export function removeStoredList(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing to remove.
  }
}
