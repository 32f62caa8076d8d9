// The landing page of the workspace: a greeting, four counters, a readiness summary and the five
// earliest open appointments. Read-only: everything is derived from the Workspace on each drawing.
import {
  ArrowLeft,
  BadgeCheck,
  CalendarDays,
  ChevronDown,
  ChevronUp,
  CircleCheck,
  Clock,
  Phone,
  TriangleAlert,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { Link } from 'react-router';
import { overviewStatusLabels, statusLabel, statusPillClass } from '../core/appointmentStatus';
import type { ReadingPageProps } from '../core/pageProps';
import { appointmentsOf, idText, type Appointment, type Metrics } from '../core/records';
import { formatAppointmentDay, formatBookingMoment, overviewSummary, upcomingAppointments } from './overview';
import { readinessFlags } from './readiness';

const texts = {
  kicker: 'لوحة العمل',
  greeting: 'مرحباً ',
  intro: 'هذه الصفحة تجمع أهم ما تحتاجه العيادة اليوم: المواعيد التي تنتظر اتصالاً، وجاهزية ملف الطبيب.',
  readinessTitle: 'جاهزية العيادة',
  readinessSub: 'أهم الأشياء التي تؤثر على ظهور الطبيب وتجربة المريض.',
  upcomingTitle: 'المواعيد القادمة',
  upcomingSub: 'ابدأ بالزوار والحجوزات قيد التأكيد.',
  showAll: 'عرض الكل',
  noUpcoming: 'لا توجد مواعيد قادمة حالياً.',
  guest: 'زائر',
  clinic: 'العيادة:',
  notes: 'ملاحظات:',
  bookedAt: 'تاريخ الحجز:',
};

interface Counter {
  label: string;
  metric: keyof Metrics;
  modifier: string;
  Icon: LucideIcon;
  decoration: 'metric-sparkline' | 'metric-bars' | 'metric-pulse' | 'metric-dotline';
}

const counters: Counter[] = [
  { label: 'كل المواعيد', metric: 'totalAppointments', modifier: 'metric-card-primary', Icon: CalendarDays, decoration: 'metric-sparkline' },
  { label: 'مواعيد اليوم', metric: 'todayAppointments', modifier: 'metric-card-success', Icon: Clock, decoration: 'metric-bars' },
  { label: 'تحتاج تأكيد', metric: 'pendingAppointments', modifier: 'needs-call', Icon: Phone, decoration: 'metric-pulse' },
  { label: 'حجوزات زوار', metric: 'guestPendingAppointments', modifier: 'metric-card-soft', Icon: Users, decoration: 'metric-dotline' },
];

function CounterGrid({ metrics }: { metrics: Metrics | undefined }) {
  return (
    <div className="metric-grid">
      {counters.map(({ label, metric, modifier, Icon, decoration }) => (
        <div key={metric} className={`metric-card ${modifier}`}>
          <Icon size={22} aria-hidden="true" />
          <span>{label}</span>
          <strong>{metrics?.[metric] ?? 0}</strong>
          <div className={decoration} aria-hidden="true">
            {decoration === 'metric-bars' && (
              <>
                <span />
                <span />
                <span />
              </>
            )}
          </div>
        </div>
      ))}
    </div>
  );
}

function UpcomingRow(props: { appointment: Appointment; expanded: boolean; onToggle: () => void }) {
  const { appointment, expanded, onToggle } = props;
  const Chevron = expanded ? ChevronUp : ChevronDown;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onToggle();
    }
  };
  return (
    <div
      className="appointment-row is-expandable"
      role="button"
      tabIndex={0}
      aria-expanded={expanded}
      onClick={onToggle}
      onKeyDown={onKeyDown}
    >
      <div className="appointment-row-line">
        <div>
          <strong>
            {appointment.patientName}
            {appointment.isGuest === true && (
              <>
                {' '}
                <span className="status-pill status-pending">{texts.guest}</span>
              </>
            )}
          </strong>
          <span>{`${formatAppointmentDay(appointment.appointmentDate)} - ${appointment.appointmentTime ?? ''}`}</span>
          {appointment.patientPhone && (
            <small>
              <bdi dir="ltr">{appointment.patientPhone}</bdi>
            </small>
          )}
        </div>
        <div className="appointment-row-end">
          <span className={statusPillClass(appointment.status)}>
            {statusLabel(overviewStatusLabels, appointment.status)}
          </span>
          <Chevron size={20} className="muted" aria-hidden="true" />
        </div>
      </div>
      {expanded && (
        <div className="appointment-row-details">
          {appointment.clinicName && <small>{`${texts.clinic} ${appointment.clinicName}`}</small>}
          {appointment.patientNotes && <small>{`${texts.notes} ${appointment.patientNotes}`}</small>}
          <small>
            {`${texts.bookedAt} `}
            <bdi dir="ltr">{formatBookingMoment(appointment.createdAt)}</bdi>
          </small>
        </div>
      )}
    </div>
  );
}

export function OverviewPage({ workspace }: ReadingPageProps) {
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const summary = overviewSummary(readinessFlags(workspace));
  const upcoming = upcomingAppointments(appointmentsOf(workspace));

  return (
    <div className="overview-shell">
      <section className="portal-hero-panel">
        <div>
          <span className="portal-kicker">{texts.kicker}</span>
          <h1>{`${texts.greeting}${workspace.staff?.name ?? ''}`}</h1>
          <p>{texts.intro}</p>
        </div>
      </section>

      <CounterGrid metrics={workspace.metrics} />

      <div className="portal-grid">
        <section className="glass-panel portal-panel">
          <div className="panel-heading-row">
            <div>
              <h2>{texts.readinessTitle}</h2>
              <p className="muted">{texts.readinessSub}</p>
            </div>
            <BadgeCheck size={24} aria-hidden="true" />
          </div>
          <div className="readiness-list">
            {summary.map((item) => (
              <div key={item.label} className={`readiness-item ${item.ok ? 'is-ok' : 'needs-action'}`}>
                {item.ok ? <CircleCheck size={20} aria-hidden="true" /> : <TriangleAlert size={20} aria-hidden="true" />}
                <div>
                  <strong>{item.label}</strong>
                  <p>{item.detail}</p>
                </div>
              </div>
            ))}
          </div>
        </section>

        <section className="glass-panel portal-panel">
          <div className="panel-heading-row">
            <div>
              <h2>{texts.upcomingTitle}</h2>
              <p className="muted">{texts.upcomingSub}</p>
            </div>
            <Link className="text-link" to="/dashboard/appointments">
              {texts.showAll}
              <ArrowLeft size={16} aria-hidden="true" />
            </Link>
          </div>
          {upcoming.length === 0 ? (
            <p className="muted">{texts.noUpcoming}</p>
          ) : (
            <div className="appointment-list">
              {upcoming.map((appointment) => {
                const id = idText(appointment.id);
                const expanded = expandedId === id;
                return (
                  <UpcomingRow
                    key={id}
                    appointment={appointment}
                    expanded={expanded}
                    onToggle={() => setExpandedId(expanded ? null : id)}
                  />
                );
              })}
            </div>
          )}
        </section>
      </div>
    </div>
  );
}
