// The appointment board: the desk's counters, every appointment in the calendar (queued work laid
// over the Workspace), the selected appointment's details and what can be done with it.
import { Download, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { toast } from 'react-toastify';
import type { SettableStatus } from '../core/appointmentStatus';
import type { WalkInBody } from '../core/offline/optimistic';
import { makeStatusChangeId, optimisticAppointmentList } from './outboxKinds';
import { readOutbox } from '../core/offline/outbox';
import { useRetryId } from '../core/offline/retryId';
import type { QueueingPageProps } from '../core/pageProps';
import { PageHeading } from '../core/PageParts';
import { idText, sameId, type Appointment, type Metrics } from '../core/records';
import { useWhatsAppLauncher } from '../core/WhatsAppButton';
import { AppointmentCalendar } from './AppointmentCalendar';
import { appointmentsInView, buildCalendarEvents, eventTitle, type CalendarEvent, type CalendarView } from './calendarEvents';
import { DetailsPanel } from './DetailsPanel';
import { ExportDialog } from './ExportDialog';
import { StatusDialog } from './StatusDialog';
import { changeAppointmentStatus, noteToSend } from './statusChange';
import { useStatusDialog, type OpenStatusDialog, type SaveEnd } from './statusDialogState';
import { WalkInForm } from './WalkInForm';

const texts = {
  title: 'المواعيد',
  subtitle: 'استعرض مواعيد العيادة وأضف زواراً جدد.',
  exportButton: 'تصدير Excel',
  walkInButton: 'إضافة حجز زائر',
  unnamedPatient: 'مريض',
};

const counters: ReadonlyArray<readonly [string, keyof Metrics]> = [
  ['كل المواعيد', 'totalAppointments'],
  ['مواعيد اليوم', 'todayAppointments'],
  ['قيد التأكيد', 'pendingAppointments'],
  ['زوار (بدون حساب)', 'guestPendingAppointments'],
];

/** The panel's copy of an event after the board's own status change. */
function withStatus(event: CalendarEvent, status: string, statusNote: string, queued: boolean): CalendarEvent {
  const appointment = { ...event.appointment, status, statusNote, ...(queued ? { pendingSync: true } : {}) };
  return { ...event, appointment, title: eventTitle(appointment) };
}

/**
 * The panel keeps the copy it was given, except that a copy marked as waiting gives way to the
 * service's own once the service holds what was queued: a synced change must not read as waiting.
 * A walk-in booked offline is found again by its request id (the service gives it its own id and
 * no note of waiting).
 */
function settledCopy(shown: Appointment, boardList: readonly Appointment[]): Appointment {
  if (!shown.pendingSync) return shown;
  const same = boardList.find((appointment) => sameId(appointment.id, shown.id));
  if (same) {
    const settled = !same.pendingSync && same.status === shown.status && same.statusNote === shown.statusNote;
    return settled ? same : shown;
  }
  const booked = shown.clientRequestId
    ? boardList.find((appointment) => appointment.clientRequestId === shown.clientRequestId)
    : undefined;
  return booked && !booked.pendingSync && booked.status === shown.status ? booked : shown;
}

export function AppointmentBoard({ workspace, refresh, onPendingActionsChange }: QueueingPageProps) {
  const navigate = useNavigate();
  const [view, setView] = useState<CalendarView>('day');
  const [date, setDate] = useState(() => new Date());
  const [selected, setSelected] = useState<CalendarEvent | null>(null);
  const [walkInOpen, setWalkInOpen] = useState(false);
  const [walkInDraft, setWalkInDraft] = useState<WalkInBody | undefined>();
  const location = useLocation();
  const offeredDraft = (location.state as { walkInDraft?: WalkInBody } | null)?.walkInDraft;

  // Another screen asked to book a refused walk-in again: open the form filled from it, once; the
  // request leaves the history entry so that a reload does not open the form again.
  const [takenDraft, setTakenDraft] = useState<WalkInBody | undefined>();
  if (offeredDraft && offeredDraft !== takenDraft) {
    setTakenDraft(offeredDraft);
    setWalkInDraft(offeredDraft);
    setWalkInOpen(true);
  }
  useEffect(() => {
    if (offeredDraft) navigate(location.pathname, { replace: true, state: null });
  }, [offeredDraft, navigate, location.pathname]);
  const [exportOpen, setExportOpen] = useState(false);
  const statusDialog = useStatusDialog();
  // One change id per change: the same dialog saved again with the same note is the same change.
  const changeIds = useRetryId();
  const whatsApp = useWhatsAppLauncher();

  // The Outbox is read on every draw; the list and the events are rebuilt only when the Workspace,
  // the queue or the calendar's range changed, so that typing in a dialog does not lay out the
  // calendar again.
  const queueText = JSON.stringify(readOutbox());
  const boardList = useMemo(() => optimisticAppointmentList(workspace, JSON.parse(queueText)), [workspace, queueText]);
  const visibleEvents = useMemo(() => buildCalendarEvents(appointmentsInView(boardList, view, date)), [boardList, view, date]);
  const panelAppointment = selected ? settledCopy(selected.appointment, boardList) : undefined;
  const highlighted = selected ? visibleEvents.find((event) => sameId(event.id, selected.id)) : undefined;

  const selectEvent = useCallback((event: CalendarEvent) => setSelected(event), []);

  const openStatusDialog = (appointment: Appointment, status: SettableStatus) => statusDialog.open(appointment, status);

  // The save belongs to the dialog it was made in: its answer closes that dialog only, if still open.
  const saveStatus = async ({ key, appointment, status }: OpenStatusDialog, note: string): Promise<SaveEnd> => {
    const changeId = changeIds.idFor(`${key}|${status}|${noteToSend(note)}`, () => makeStatusChangeId(appointment.id));
    const outcome = await changeAppointmentStatus(appointment, status, note, { changeId });
    if (outcome.kind === 'refused') {
      toast.error(outcome.message);
      return 'stay';
    }
    const queued = outcome.kind === 'queued';
    if (queued) onPendingActionsChange();
    else void refresh();
    // The panel takes the new status when it shows this appointment (it may show the service's copy
    // of a walk-in it was given while queued).
    setSelected((current) =>
      current && sameId(settledCopy(current.appointment, boardList).id, appointment.id)
        ? withStatus({ ...current, appointment }, status, outcome.statusNote, queued)
        : current,
    );
    if (queued) toast.info(outcome.notice);
    return 'close';
  };

  const openChat = (appointment: Appointment) => {
    const query = new URLSearchParams({
      peerUid: appointment.patientUid ?? '',
      peerName: appointment.patientName || texts.unnamedPatient,
    });
    navigate(`/dashboard/chats?${query.toString()}`);
  };

  return (
    <section className="appointment-board">
      <PageHeading title={texts.title} intro={texts.subtitle}>
        <div className="board-heading-actions">
          <button type="button" className="btn btn-ghost" onClick={() => setExportOpen(true)}>
            <Download size={20} aria-hidden="true" />
            {texts.exportButton}
          </button>
          <button type="button" className="btn btn-primary" onClick={() => setWalkInOpen(true)}>
            <Plus size={20} aria-hidden="true" />
            {texts.walkInButton}
          </button>
        </div>
      </PageHeading>

      <div className="metrics">
        {counters.map(([label, key]) => (
          <div key={key} className="glass-panel">
            <span className="muted">{label}</span>
            <strong>{workspace.metrics?.[key] ?? 0}</strong>
          </div>
        ))}
      </div>

      <div className="board-work-row">
        <div className="board-calendar">
          <AppointmentCalendar
            events={visibleEvents}
            view={view}
            date={date}
            selected={highlighted}
            onView={setView}
            onNavigate={setDate}
            onSelectEvent={selectEvent}
          />
        </div>
        {selected && panelAppointment && (
          <DetailsPanel
            key={idText(selected.id)}
            appointment={panelAppointment}
            start={selected.start}
            whatsAppBusy={whatsApp.busyKey === idText(panelAppointment.id)}
            onClose={() => setSelected(null)}
            onChat={() => openChat(panelAppointment)}
            onWhatsApp={() => void whatsApp.launch(idText(panelAppointment.id), panelAppointment.patientPhone)}
            onStatusAction={(status) => openStatusDialog(panelAppointment, status)}
          />
        )}
      </div>

      {walkInOpen && (
        <WalkInForm
          workspace={workspace}
          refresh={refresh}
          onPendingActionsChange={onPendingActionsChange}
          draft={walkInDraft}
          onClose={() => {
            setWalkInOpen(false);
            setWalkInDraft(undefined);
          }}
        />
      )}
      {exportOpen && <ExportDialog onClose={() => setExportOpen(false)} />}
      {statusDialog.dialog && (
        <StatusDialog
          key={statusDialog.dialog.key}
          appointment={statusDialog.dialog.appointment}
          status={statusDialog.dialog.status}
          note={statusDialog.note}
          saving={statusDialog.saving}
          onNoteChange={statusDialog.setNote}
          onCancel={statusDialog.close}
          onSave={() => void statusDialog.save(saveStatus)}
        />
      )}
    </section>
  );
}
