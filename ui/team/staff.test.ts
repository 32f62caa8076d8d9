import { describe, expect, it } from 'vitest';
import { staffEntriesFrom, staffEntryId } from './staff';

describe('staff entry id', () => {
  it.each([
    ['userId first', { userId: 'u-1', uid: 'u-2', id: 3 }, 'u-1'],
    ['uid without userId', { uid: 'u-2', id: 3 }, 'u-2'],
    ['id without both, as text', { id: 3 }, '3'],
    ['empty texts count as absent', { userId: '', uid: '', id: 'x' }, 'x'],
    ['none at all', { name: 'سارة' }, ''],
  ])('%s', (_case, item, id) => {
    expect(staffEntryId(item)).toBe(id);
  });

  it('keeps every member of the item and marks the list it came from', () => {
    expect(staffEntriesFrom([{ uid: 'u-2', name: 'سارة', requestedAt: 'x' }], false)).toEqual([
      { uid: 'u-2', name: 'سارة', requestedAt: 'x', id: 'u-2', approved: false },
    ]);
  });
});
