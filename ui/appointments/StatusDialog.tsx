// Confirming, completing or cancelling an appointment with a note for its record.
import { boardActionTitles, statusLabel } from '../core/appointmentStatus';
import type { Appointment } from '../core/records';
import { DialogLayer } from './DialogLayer';

const texts = {
  otherTitle: 'تحديث الموعد',
  patient: (name: string) => `المريض: ${name}. اكتب ملاحظة واضحة تظهر في سجل الموعد وتساعد المريض أو الفريق.`,
  placeholder: 'مثال: تم الاتصال بالمريض وتأكيد الحضور الساعة 10:00',
  cancel: 'إلغاء',
  save: 'حفظ التحديث',
};

export const STATUS_NOTE_MAX = 300;

export function statusDialogTitle(status: string): string {
  const title = statusLabel(boardActionTitles, status);
  return title === status ? texts.otherTitle : title;
}

export interface StatusDialogProps {
  appointment: Appointment;
  status: string;
  note: string;
  saving: boolean;
  onNoteChange: (note: string) => void;
  onCancel: () => void;
  onSave: () => void;
}

export function StatusDialog({ appointment, status, note, saving, onNoteChange, onCancel, onSave }: StatusDialogProps) {
  return (
    <DialogLayer level={60} width={480} labelledBy="status-dialog-title">
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          onSave();
        }}
      >
        <h2 id="status-dialog-title">{statusDialogTitle(status)}</h2>
        <p className="muted">{texts.patient(appointment.patientName ?? '')}</p>
        <textarea
          aria-label={statusDialogTitle(status)}
          value={note}
          maxLength={STATUS_NOTE_MAX}
          placeholder={texts.placeholder}
          onChange={(event) => onNoteChange(event.target.value)}
          style={{ minHeight: 120, resize: 'vertical' }}
        />
        <div className="dialog-actions">
          <button type="button" className="btn btn-ghost" onClick={onCancel}>
            {texts.cancel}
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {texts.save}
          </button>
        </div>
      </form>
    </DialogLayer>
  );
}
