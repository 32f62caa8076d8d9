// The board with a busy practice's Workspace, against the bare calendar component rendering only the
// events of the visible range (same version, localizer and settings, nothing of the board around it).
// Each run mounts afresh, then switches the view three times through the toolbar; each step is timed
// until the frame after the change has been painted.
import '../../../ui/styles/index.css';
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { Calendar, type View } from 'react-big-calendar';
import { MemoryRouter } from 'react-router';
import { AppointmentBoard } from '../../../ui/appointments/AppointmentBoard';
import { calendarSettings } from '../../../ui/appointments/AppointmentCalendar';
import { appointmentsInView, buildCalendarEvents, type CalendarEvent, type CalendarView } from '../../../ui/appointments/calendarEvents';
import type { Appointment, Workspace } from '../../../ui/core/records';

const APPOINTMENTS = 5_000;
const SPREAD_DAYS = 120;
const SWITCHES: Array<[CalendarView, string]> = [
  ['week', 'أسبوع'],
  ['month', 'شهر'],
  ['agenda', 'مفكرة'],
];

function workspaceOf(count: number): Workspace {
  let seed = 42;
  const random = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
  const statuses = ['pending', 'confirmed', 'completed', 'cancelled'];
  const today = new Date();
  const appointments: Appointment[] = [];
  for (let i = 0; i < count; i += 1) {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - SPREAD_DAYS / 2 + Math.floor(random() * SPREAD_DAYS));
    const minutes = 8 * 60 + Math.floor(random() * 56) * 15;
    const pad = (n: number) => String(n).padStart(2, '0');
    appointments.push({
      id: 10_000 + i,
      status: statuses[Math.floor(random() * statuses.length)],
      statusNote: '',
      patientUid: i % 3 === 0 ? `patient-${i}` : '',
      patientName: `مريض رقم ${i}`,
      patientPhone: `09${String(10_000_000 + i).slice(0, 8)}`,
      clinicId: 1,
      clinicName: 'عيادة المزة',
      appointmentDate: `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`,
      appointmentTime: `${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}`,
      isGuest: i % 3 !== 0,
    });
  }
  return {
    staff: { role: 'doctor', name: 'د. سامر' },
    doctor: { id: 5, name: 'د. سامر', clinics: [{ id: 1, name: 'عيادة المزة' }], shifts: [] },
    metrics: { totalAppointments: count, todayAppointments: 40, pendingAppointments: 1_200, guestPendingAppointments: 800 },
    appointments,
  };
}

const workspace = workspaceOf(APPOINTMENTS);
const today = new Date();
const visibleEvents = Object.fromEntries(
  (['day', ...SWITCHES.map(([view]) => view)] as CalendarView[]).map((view) => [
    view,
    buildCalendarEvents(appointmentsInView(workspace.appointments ?? [], view, today)),
  ]),
) as Record<CalendarView, CalendarEvent[]>;

function BareCalendar() {
  const [view, setView] = useState<CalendarView>('day');
  return (
    <div style={{ height: 600 }}>
      <Calendar<CalendarEvent>
        {...calendarSettings}
        events={visibleEvents[view]}
        view={view}
        date={today}
        onView={setView as (view: View) => void}
        onNavigate={() => {}}
      />
    </div>
  );
}

function Board() {
  return (
    <MemoryRouter>
      <AppointmentBoard workspace={workspace} refresh={async () => {}} pendingActions={[]} onPendingActionsChange={() => {}} />
    </MemoryRouter>
  );
}

/** Resolves once the frame after the change has been painted, and the calendar's own follow-up frame. */
function painted(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

// One mounted harness at a time; the runner drives it step by step and reads the process's CPU time
// around each step.
let mounted: { root: ReturnType<typeof createRoot>; host: HTMLElement } | null = null;

async function mount(kind: 'board' | 'floor'): Promise<number> {
  const host = document.createElement('div');
  document.getElementById('stage')!.appendChild(host);
  const root = createRoot(host);
  mounted = { root, host };
  const started = performance.now();
  flushSync(() => root.render(kind === 'board' ? <Board /> : <BareCalendar />));
  await painted();
  return performance.now() - started;
}

async function switchTo(label: string): Promise<number> {
  const button = [...mounted!.host.querySelectorAll<HTMLButtonElement>('.rbc-toolbar button')].find((b) => b.textContent === label)!;
  const started = performance.now();
  button.click();
  await painted();
  return performance.now() - started;
}

async function unmount(): Promise<void> {
  mounted?.root.unmount();
  mounted?.host.remove();
  mounted = null;
  await painted();
}

declare global {
  interface Window {
    benchmark: {
      mount: typeof mount;
      switchTo: typeof switchTo;
      unmount: typeof unmount;
      switches: Array<[CalendarView, string]>;
      counts: Record<string, number>;
    };
  }
}

window.benchmark = {
  mount,
  switchTo,
  unmount,
  switches: SWITCHES,
  counts: Object.fromEntries(Object.entries(visibleEvents).map(([view, events]) => [view, events.length])),
};
