// The board's status dialog: which appointment and target status it is open for, the note typed in
// it, and its save. Each opening is a dialog of its own: a save still waiting for its answer after
// its dialog was cancelled neither holds up the next dialog nor closes it when the answer comes.
import { useCallback, useRef, useState } from 'react';
import type { SettableStatus } from '../core/appointmentStatus';
import type { Appointment } from '../core/records';
import { initialStatusNote } from './statusChange';

export interface OpenStatusDialog {
  /** Tells this opening from every other one. */
  key: number;
  appointment: Appointment;
  status: SettableStatus;
}

/** What a save asks for its own dialog once it has its answer. */
export type SaveEnd = 'close' | 'stay';

export function useStatusDialog() {
  const [dialog, setDialog] = useState<OpenStatusDialog | null>(null);
  const [note, setNote] = useState('');
  const [saving, setSaving] = useState<ReadonlySet<number>>(() => new Set());
  const openKey = useRef<number | null>(null);
  const lastKey = useRef(0);

  const open = useCallback((appointment: Appointment, status: SettableStatus) => {
    lastKey.current += 1;
    openKey.current = lastKey.current;
    setDialog({ key: lastKey.current, appointment, status });
    setNote(initialStatusNote(appointment));
  }, []);

  const close = useCallback(() => {
    openKey.current = null;
    setDialog(null);
    setNote('');
  }, []);

  const markSaving = (key: number, on: boolean) =>
    setSaving((current) => {
      const next = new Set(current);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });

  /** Runs the save of the dialog open now, once at a time per dialog; its answer closes only that dialog. */
  const save = async (run: (dialog: OpenStatusDialog, note: string) => Promise<SaveEnd>) => {
    if (!dialog || saving.has(dialog.key)) return;
    const own = dialog;
    markSaving(own.key, true);
    let end: SaveEnd;
    try {
      end = await run(own, note);
    } finally {
      markSaving(own.key, false);
    }
    if (end === 'close' && openKey.current === own.key) close();
  };

  return { dialog, note, setNote, saving: dialog !== null && saving.has(dialog.key), open, close, save };
}
