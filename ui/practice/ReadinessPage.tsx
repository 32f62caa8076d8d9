// The readiness checklist: four steps to being shown to patients, each with what is missing and,
// while not done, a link to the page that fixes it. Read-only and recomputed on every drawing.
import {
  BadgeCheck,
  Building2,
  CircleCheck,
  Clock,
  MessageCircle,
  TriangleAlert,
  UserRoundCog,
  type LucideIcon,
} from 'lucide-react';
import { Link } from 'react-router';
import type { ReadingPageProps } from '../core/pageProps';
import { readinessFlags, readinessSteps, type StepIcon } from './readiness';

const texts = {
  kicker: 'مركز الانطلاق',
  title: 'جاهزية العيادة',
  intro:
    'هذه الصفحة توضّح للطبيب والسكرتيرة ما الذي يمنع ظهور الطبيب أو استقبال حجوزات أفضل، وما هي الخطوة التالية بالضبط.',
  support: 'التواصل مع الدعم',
  secretaryNoteTitle: 'ملاحظة للسكرتيرة',
  secretaryNote:
    'يمكنك متابعة الجاهزية ومساعدة المرضى، لكن تعديل الملف الأساسي أو نشر الطبيب يبقى من صلاحية الطبيب والإدارة.',
};

const stepIcons: Record<StepIcon, LucideIcon> = {
  'user-round-cog': UserRoundCog,
  'building-2': Building2,
  clock: Clock,
  'badge-check': BadgeCheck,
};

export function ReadinessPage({ workspace }: ReadingPageProps) {
  const flags = readinessFlags(workspace);
  const steps = readinessSteps(flags);

  return (
    <div className="overview-shell">
      <section className="portal-hero-panel">
        <div>
          <span className="portal-kicker">{texts.kicker}</span>
          <h1>{texts.title}</h1>
          <p>{texts.intro}</p>
        </div>
        <div className="portal-hero-actions">
          <Link className="btn btn-primary" to="/dashboard/chats">
            <MessageCircle size={20} aria-hidden="true" />
            <span>{texts.support}</span>
          </Link>
        </div>
      </section>

      {!flags.isDoctor && (
        <section className="glass-panel portal-panel">
          <h2>{texts.secretaryNoteTitle}</h2>
          <p className="muted">{texts.secretaryNote}</p>
        </section>
      )}

      <div className="readiness-steps">
        {steps.map((step) => {
          const Icon = stepIcons[step.icon];
          return (
            <div
              key={step.title}
              className={`glass-panel readiness-item ${step.done ? 'is-ok' : 'needs-action'}`}
              style={{ padding: '1.25rem' }}
            >
              <Icon size={24} aria-hidden="true" />
              <div className="readiness-step-body">
                <strong>{step.title}</strong>
                <p>{step.detail}</p>
                {step.link && (
                  <Link className="text-link" to={step.link.to} style={{ marginTop: '0.75rem' }}>
                    {step.link.label}
                  </Link>
                )}
              </div>
              {step.done ? <CircleCheck size={22} aria-hidden="true" /> : <TriangleAlert size={22} aria-hidden="true" />}
            </div>
          );
        })}
      </div>
    </div>
  );
}
