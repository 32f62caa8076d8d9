// Pieces several pages are built from: the page heading, the grid of cards with its empty panel,
// a card's head and its edit and delete buttons, and the dialog over the dimmed page.
import { Pencil, Trash2, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

/** The page's title and muted introduction; `children` stand at the other end (an add button). */
export function PageHeading({ title, intro, children }: { title: string; intro: string; children?: ReactNode }) {
  return (
    <div className="page-heading">
      <div>
        <h1>{title}</h1>
        <p className="muted">{intro}</p>
      </div>
      {children}
    </div>
  );
}

/** Cards in columns at least 300px wide; without any card, one panel across the grid says so. */
export function CardGrid({ empty, children }: { empty: string | null; children: ReactNode }) {
  return (
    <div className="card-grid">
      {empty !== null && (
        <section className="glass-panel card-grid-empty">
          <p className="muted">{empty}</p>
        </section>
      )}
      {children}
    </div>
  );
}

/** An icon tile, the card's title over a small muted line, and whatever stands at the end (a pill). */
export function CardHead(props: { Icon: LucideIcon; title: string; subtitle: ReactNode; children?: ReactNode }) {
  const { Icon, title, subtitle, children } = props;
  return (
    <div className="entity-card-head">
      <span className="icon-tile">
        <Icon size={22} aria-hidden="true" />
      </span>
      <div>
        <h3>{title}</h3>
        {subtitle}
      </div>
      {children}
    </div>
  );
}

export const cardActionTexts = { edit: ' تعديل', remove: ' حذف' };

/** The doctor's edit and delete buttons at the foot of a card. */
export function EditDeleteFoot({ onEdit, onDelete }: { onEdit: () => void; onDelete: () => void }) {
  return (
    <div className="entity-card-foot">
      <button type="button" className="btn btn-ghost" onClick={onEdit}>
        <Pencil size={18} aria-hidden="true" />
        {cardActionTexts.edit}
      </button>
      <button type="button" className="btn btn-danger" onClick={onDelete}>
        <Trash2 size={18} aria-hidden="true" />
        {cardActionTexts.remove}
      </button>
    </div>
  );
}

export const dialogTexts = { cancel: 'إلغاء', saving: 'جاري الحفظ...' };

/** A dialog form's foot: cancel, and the submit button that reads "saving" and waits while a save runs. */
export function DialogButtons(props: { onCancel: () => void; saving: boolean; submitLabel: string }) {
  return (
    <div className="dialog-actions">
      <button type="button" className="btn btn-ghost" onClick={props.onCancel}>
        {dialogTexts.cancel}
      </button>
      <button type="submit" className="btn btn-primary" disabled={props.saving}>
        {props.saving ? dialogTexts.saving : props.submitLabel}
      </button>
    </div>
  );
}

/** A dialog centred over the page dimmed to half black; clicking the dimmed layer does nothing. */
export function Dialog(props: { title: string; width: number; zIndex: number; children: ReactNode }) {
  const { title, width, zIndex, children } = props;
  return (
    <div className="dialog-layer" style={{ zIndex }}>
      <div className="glass-panel animate-slide-up dialog-panel" style={{ width }} role="dialog" aria-modal="true" aria-label={title}>
        <h2>{title}</h2>
        {children}
      </div>
    </div>
  );
}
