// The two states of the shell before a Workspace can be shown: the first load, and no Workspace at all.

const texts = {
  loadFailed: 'خطأ في تحميل البيانات',
};

const count = (n: number) => Array.from({ length: n }, (_, i) => i);

function Bar({ size }: { size: string }) {
  return <div className={`skeleton ${size}`} />;
}

/** The frame of the workspace with placeholder blocks where its content will stand. */
export function ShellSkeleton() {
  return (
    <div className="app-container" aria-busy="true">
      <aside className="sidebar skeleton-sidebar">
        <div className="sidebar-identity">
          <Bar size="skeleton-title" />
          <Bar size="skeleton-subtitle" />
        </div>
        <div className="sidebar-nav">
          {count(8).map((i) => (
            <Bar key={i} size="skeleton-nav-item" />
          ))}
        </div>
      </aside>
      <main className="main-content">
        <div className="overview-shell">
          <section className="portal-hero-panel skeleton-hero">
            <Bar size="skeleton-text-large" />
            <Bar size="skeleton-text-medium" />
          </section>
          <div className="metric-grid">
            {count(4).map((i) => (
              <div key={i} className="metric-card">
                <Bar size="skeleton-metric-number" />
                <Bar size="skeleton-metric-label" />
              </div>
            ))}
          </div>
          <div className="split-layout">
            <section className="panel">
              <div className="panel-header">
                <Bar size="skeleton-title" />
              </div>
              <div className="table-responsive">
                <table className="data-table">
                  <thead>
                    <tr>
                      {count(3).map((i) => (
                        <th key={i}>
                          <Bar size="skeleton-table-header" />
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {count(5).map((row) => (
                      <tr key={row}>
                        {count(3).map((i) => (
                          <td key={i}>
                            <Bar size="skeleton-table-cell" />
                          </td>
                        ))}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </section>
            <section className="panel">
              <div className="panel-header">
                <Bar size="skeleton-title" />
              </div>
              <div className="readiness-list">
                {count(4).map((i) => (
                  <div key={i} className="readiness-item" style={{ border: 'none' }}>
                    <Bar size="skeleton-icon" />
                    <div style={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 8 }}>
                      <Bar size="skeleton-text-medium" />
                      <Bar size="skeleton-text-small" />
                    </div>
                  </div>
                ))}
              </div>
            </section>
          </div>
        </div>
      </main>
    </div>
  );
}

export function ShellLoadError() {
  return (
    <div className="app-container app-centered-state" role="alert">
      {texts.loadFailed}
    </div>
  );
}
