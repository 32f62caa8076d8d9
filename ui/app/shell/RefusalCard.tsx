// Queued work the service refused for good, one row each, under the sync banner: the desk learns
// what did not happen and why, and books a refused walk-in again at another time.
import type { Refusal } from '../../core/offline/refusals';
import { SHIFTS_ENTRY } from '../../core/offline/outbox';

export const refusalTexts = {
  title: 'تغييرات محفوظة لم يقبلها الخادم',
  template: 'القالب الأسبوعي',
  dismiss: 'تم',
  rebook: 'حجز وقت آخر',
};

/** The patient's name, date and time for appointment work; the template's name for templates. */
export function refusalLabel(refusal: Refusal): string {
  if (refusal.type === SHIFTS_ENTRY) return refusalTexts.template;
  return [refusal.patientName, refusal.appointmentDate, refusal.appointmentTime].filter((part) => part !== '').join(' - ');
}

export interface RefusalCardProps {
  refusals: Refusal[];
  onDismiss: (id: string) => void;
  onRebook: (refusal: Refusal) => void;
}

export function RefusalCard({ refusals, onDismiss, onRebook }: RefusalCardProps) {
  if (refusals.length === 0) return null;
  return (
    <section className="portal-refusal-card" aria-label={refusalTexts.title}>
      <strong>{refusalTexts.title}</strong>
      <ul>
        {refusals.map((refusal) => (
          <li key={refusal.id} className="portal-refusal-row" data-entry-id={refusal.id}>
            <div>
              <span className="portal-refusal-label">{refusalLabel(refusal)}</span>
              <span className="portal-refusal-message">{refusal.message}</span>
            </div>
            <div className="portal-refusal-actions">
              {refusal.walkIn && (
                <button type="button" className="btn btn-ghost" onClick={() => onRebook(refusal)}>
                  {refusalTexts.rebook}
                </button>
              )}
              <button type="button" className="btn btn-primary" onClick={() => onDismiss(refusal.id)}>
                {refusalTexts.dismiss}
              </button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
