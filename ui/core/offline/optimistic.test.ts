import { describe, expect, it } from 'vitest';
import { applyStatusOverlay } from './optimistic';

describe('status overlay', () => {
  it('gives a marked copy and leaves the record alone', () => {
    const appointment = { id: 1, status: 'pending', statusNote: '' };
    const shown = applyStatusOverlay(appointment, { status: 'cancelled', statusNote: 'n', pendingSync: true });
    expect(shown).toEqual({ id: 1, status: 'cancelled', statusNote: 'n', pendingSync: true });
    expect(appointment).toEqual({ id: 1, status: 'pending', statusNote: '' });
    expect(applyStatusOverlay(appointment, undefined)).toBe(appointment);
  });
});
