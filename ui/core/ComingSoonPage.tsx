// The honest panel a page of the workspace shows until the page itself is built. Each feature
// folder defines its pages with it; the real page later replaces that one file.
const comingSoon = 'هذه الصفحة قيد الإعداد وستتوفر في إصدار قادم من بوابة العمل.';

export function ComingSoonPage({ title }: { title: string }) {
  return (
    <section className="glass-panel portal-panel">
      <div className="panel-heading-row">
        <h2>{title}</h2>
      </div>
      <p className="muted">{comingSoon}</p>
    </section>
  );
}

export function comingSoonPage<P>(title: string) {
  // The props are accepted so that the route table is already typed as the real page will be.
  return function Page(props: P) {
    void props;
    return <ComingSoonPage title={title} />;
  };
}
