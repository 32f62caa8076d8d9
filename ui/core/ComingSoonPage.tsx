// The pages of the workspace. A page that is not built yet shows an honest panel in its place;
// each line is replaced by the import of the real page when it arrives.
import type { ChatsPageProps, QueueingPageProps, ReadingPageProps, WritingPageProps } from './pageProps';

const comingSoon = 'هذه الصفحة قيد الإعداد وستتوفر في إصدار قادم من بوابة العمل.';

function ComingSoonPage({ title }: { title: string }) {
  return (
    <section className="glass-panel portal-panel">
      <div className="panel-heading-row">
        <h2>{title}</h2>
      </div>
      <p className="muted">{comingSoon}</p>
    </section>
  );
}

function comingSoonPage<P>(title: string) {
  // The props are accepted so that the route table is already typed as the real page will be.
  return function Page(props: P) {
    void props;
    return <ComingSoonPage title={title} />;
  };
}

export const OverviewPage = comingSoonPage<ReadingPageProps>('نظرة عامة');
export const ReadinessPage = comingSoonPage<ReadingPageProps>('جاهزية العيادة');
export const AppointmentBoard = comingSoonPage<QueueingPageProps>('المواعيد');
export const ChatsPage = comingSoonPage<ChatsPageProps>('الدردشة');
export const PatientHistoryPage = comingSoonPage<ReadingPageProps>('سجل المريض');
export const ProfilePage = comingSoonPage<WritingPageProps>('الملف المهني');
export const ClinicsPage = comingSoonPage<WritingPageProps>('العيادات');
export const WeeklySchedulePage = comingSoonPage<QueueingPageProps>('الجدول الأسبوعي');
export const StaffTeamPage = comingSoonPage<WritingPageProps>('فريق العمل');
