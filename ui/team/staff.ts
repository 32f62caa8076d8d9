// Secretaries as the service lists them, with the one id the portal uses for each.

/** An item of the service's secretary lists, with its id chosen and whether it is approved. */
export interface StaffEntry {
  id: string;
  approved: boolean;
  name?: string;
  phone?: string;
  [member: string]: unknown;
}

function present(value: unknown): value is string | number {
  return (typeof value === 'string' && value !== '') || typeof value === 'number';
}

/** The first present of `userId`, `uid` and `id`, as text; empty when none is. */
export function staffEntryId(item: Record<string, unknown>): string {
  const id = [item.userId, item.uid, item.id].find(present);
  return id === undefined ? '' : String(id);
}

export function staffEntriesFrom(items: Record<string, unknown>[], approved: boolean): StaffEntry[] {
  return items.map((item) => ({ ...item, id: staffEntryId(item), approved }));
}
