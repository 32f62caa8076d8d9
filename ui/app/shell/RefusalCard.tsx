// Queued work the service refused for good, one row each, under the sync banner: the desk learns
// what did not happen and why, and books a refused walk-in again at another time.
import { entryKindOf } from '../../core/offline/entryKinds';
import type { Refusal } from '../../core/offline/refusals';
import { TEMPLATE_REFUSAL_LABEL } from '../../team/outboxKinds';

export const refusalTexts = {
  title: 'تغييرات محفوظة لم يقبلها الخادم',
  template: TEMPLATE_REFUSAL_LABEL,
  dismiss: 'تم',
  rebook: 'حجز وقت آخر',
};

/** The name its kind gives a refusal (the template's for templates); else the patient's name, date and time. */
export function refusalLabel(refusal: Refusal): string {
  const named = entryKindOf(refusal.type)?.refusalLabel?.(refusal);
  if (named !== undefined) return named;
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
