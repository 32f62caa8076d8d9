import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useStatusDialog, type SaveEnd } from './statusDialogState';

const first = { id: 1, status: 'pending', patientName: 'أ', statusNote: 'ملاحظة' };
const second = { id: 2, status: 'confirmed', patientName: 'ب' };

describe('the status dialog', () => {
  it('opens with the appointment’s note and closes empty', () => {
    const { result } = renderHook(() => useStatusDialog());
    act(() => result.current.open(first, 'confirmed'));
    expect(result.current.dialog).toMatchObject({ appointment: first, status: 'confirmed' });
    expect(result.current.note).toBe('ملاحظة');
    act(() => result.current.close());
    expect(result.current.dialog).toBeNull();
    expect(result.current.note).toBe('');
  });

  it.each<[string, SaveEnd]>([
    ['accepted', 'close'],
    ['refused', 'stay'],
  ])('a slow save of a cancelled dialog, %s late, neither holds up nor closes the next dialog', async (_name, end) => {
    const { result } = renderHook(() => useStatusDialog());
    act(() => result.current.open(first, 'confirmed'));
    let answer!: (end: SaveEnd) => void;
    let saving!: Promise<void>;
    act(() => {
      saving = result.current.save(() => new Promise<SaveEnd>((resolve) => (answer = resolve)));
    });
    expect(result.current.saving).toBe(true);
    act(() => result.current.close());
    act(() => result.current.open(second, 'cancelled'));
    expect(result.current.saving).toBe(false);

    await act(async () => {
      answer(end);
      await saving;
    });
    expect(result.current.dialog).toMatchObject({ appointment: second, status: 'cancelled' });
    expect(result.current.saving).toBe(false);
  });

  it('an accepted save closes its own dialog; a second save of the same dialog waits for the first', async () => {
    const { result } = renderHook(() => useStatusDialog());
    act(() => result.current.open(first, 'completed'));
    let answer!: (end: SaveEnd) => void;
    const runs: string[] = [];
    let saving!: Promise<void>;
    act(() => {
      saving = result.current.save((dialog, note) => {
        runs.push(`${dialog.status}:${note}`);
        return new Promise<SaveEnd>((resolve) => (answer = resolve));
      });
    });
    await act(async () => {
      await result.current.save(async () => {
        runs.push('again');
        return 'close';
      });
    });
    expect(runs).toEqual(['completed:ملاحظة']);
    await act(async () => {
      answer('close');
      await saving;
    });
    expect(result.current.dialog).toBeNull();
  });
});
