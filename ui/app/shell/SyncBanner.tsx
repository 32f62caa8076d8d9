const texts = {
  pendingCount: (count: number) => `${count} تغييرات محفوظة بانتظار الإنترنت`,
  pendingHint: 'سيتم إرسالها تلقائياً عند عودة الاتصال.',
};

/** Queued staff work wins over the sync notice; chat messages are not counted. */
export function SyncBanner({ pendingCount, notice }: { pendingCount: number; notice: string }) {
  if (pendingCount > 0) {
    return (
      <div className="portal-sync-banner" role="status">
        <strong>{texts.pendingCount(pendingCount)}</strong>
        <span>{texts.pendingHint}</span>
      </div>
    );
  }
  if (!notice) return null;
  return (
    <div className="portal-sync-banner" role="status">
      <strong>{notice}</strong>
    </div>
  );
}
