// The selected appointment beside the calendar: its facts, the visitor's notes and what the desk can
// do with it — chat, WhatsApp, and the status changes it does not have yet.
import { Calendar, CircleCheckBig, CircleX, Clock, Info, MapPin, MessageCircle, Phone, User } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { boardActionTitles, type SettableStatus } from '../core/appointmentStatus';
import { WhatsAppButton } from '../core/WhatsAppButton';
import type { Appointment } from '../core/records';
import { statusActionsFor } from './statusChange';

const texts = {
  heading: 'تفاصيل الموعد',
  close: 'إغلاق',
  guest: 'زائر',
  waiting: 'بانتظار المزامنة',
  notesHeading: 'ملاحظات الزائر:',
  noNotes: 'لا يوجد ملاحظات',
  chat: 'محادثة المريض',
  chatUnavailable: 'محادثة المريض غير مدعومة لحجوزات الزوار',
  whatsApp: 'التواصل عبر واتساب',
};

const LOCALE = 'ar-SY';

const actionLooks: Record<SettableStatus, { className: string; color?: string }> = {
  confirmed: { className: 'btn btn-ghost', color: 'var(--success)' },
  completed: { className: 'btn btn-ghost', color: 'var(--primary)' },
  cancelled: { className: 'btn btn-danger' },
};

/**
 * The widths at which the panel stands under the calendar rather than beside it (board.css): there
 * a chosen appointment's details would open out of view, so the panel scrolls into view and takes
 * the focus, and closing it gives the focus back to the appointment chosen in the calendar.
 */
export const PANEL_UNDER_CALENDAR = '(max-width: 860px)';

const pillStyle = { fontSize: '0.85rem', fontWeight: 700, padding: '0.2rem 0.6rem' } as const;

export function offersWhatsApp(appointment: Appointment): boolean {
  return (appointment.status === 'confirmed' || appointment.status === 'pending') && Boolean(appointment.patientPhone);
}

export interface DetailsPanelProps {
  appointment: Appointment;
  start: Date;
  whatsAppBusy: boolean;
  onClose: () => void;
  onChat: () => void;
  onWhatsApp: () => void;
  onStatusAction: (status: SettableStatus) => void;
}

export function DetailsPanel(props: DetailsPanelProps) {
  const { appointment, start, whatsAppBusy, onClose, onChat, onWhatsApp, onStatusAction } = props;
  const panel = useRef<HTMLElement>(null);
  // What had the focus when the panel opened: the chosen event, for a click or a key alike.
  const opener = useRef<Element | null>(null);

  // Runs once per appointment shown (the board keys the panel by it).
  useEffect(() => {
    if (!window.matchMedia?.(PANEL_UNDER_CALENDAR).matches || !panel.current) return;
    opener.current = document.activeElement;
    panel.current.scrollIntoView({ block: 'start' });
    panel.current.focus({ preventScroll: true });
  }, []);

  const close = () => {
    const back = opener.current;
    onClose();
    if (back instanceof HTMLElement && back.isConnected) back.focus();
  };

  return (
    <aside
      ref={panel}
      tabIndex={-1}
      className="glass-panel animate-slide-up appointment-details"
      aria-labelledby="appointment-details-title"
    >
      <div className="appointment-details-heading">
        <h3 id="appointment-details-title">{texts.heading}</h3>
        <button type="button" className="btn btn-ghost" aria-label={texts.close} title={texts.close} onClick={close}>
          <CircleX size={20} aria-hidden="true" />
        </button>
      </div>

      <ul className="appointment-facts">
        <li>
          <User size={18} aria-hidden="true" />
          <strong>{appointment.patientName}</strong>
          {appointment.isGuest && (
            <span className="status-pill status-pending" style={pillStyle}>
              {texts.guest}
            </span>
          )}
          {appointment.pendingSync && (
            <span className="status-pill status-completed" style={pillStyle}>
              {texts.waiting}
            </span>
          )}
        </li>
        <li>
          <Phone size={18} aria-hidden="true" />
          <span dir="ltr">{appointment.patientPhone}</span>
        </li>
        <li>
          <MapPin size={18} aria-hidden="true" />
          <span>{appointment.clinicName || appointment.clinicAddress}</span>
        </li>
        <li>
          <Calendar size={18} aria-hidden="true" />
          <span>{start.toLocaleDateString(LOCALE, { dateStyle: 'long' })}</span>
        </li>
        <li>
          <Clock size={18} aria-hidden="true" />
          <span dir="ltr">{start.toLocaleTimeString(LOCALE, { timeStyle: 'short' })}</span>
        </li>
      </ul>

      <div className="appointment-notes">
        <p className="muted">{texts.notesHeading}</p>
        <p>{appointment.patientNotes || texts.noNotes}</p>
      </div>

      <div className="appointment-actions">
        {appointment.patientUid ? (
          <button type="button" className="btn btn-ghost" style={{ color: 'var(--primary)' }} onClick={onChat}>
            <MessageCircle size={18} aria-hidden="true" />
            {texts.chat}
          </button>
        ) : (
          <p className="appointment-chat-note muted">
            <Info size={16} aria-hidden="true" />
            {texts.chatUnavailable}
          </p>
        )}
        {offersWhatsApp(appointment) && (
          <WhatsAppButton label={texts.whatsApp} busy={whatsAppBusy} onClick={onWhatsApp} outlined />
        )}
        {statusActionsFor(appointment.status).map((status) => {
          const look = actionLooks[status];
          const Icon = status === 'cancelled' ? CircleX : CircleCheckBig;
          return (
            <button
              key={status}
              type="button"
              className={look.className}
              style={look.color ? { color: look.color } : undefined}
              onClick={() => onStatusAction(status)}
            >
              <Icon size={18} aria-hidden="true" />
              {boardActionTitles[status]}
            </button>
          );
        })}
      </div>
    </aside>
  );
}
