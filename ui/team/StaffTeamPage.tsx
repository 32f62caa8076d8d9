// The doctor's secretaries: join requests to approve or reject, and approved secretaries whose
// access can be withdrawn. The lists come from the service, reloaded after every accepted action
// and whenever the shell hands over a changed Workspace. Actions are online only.
import { CircleCheckBig, CircleX, Trash2, Users } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'react-toastify';
import { failureMessage } from '../core/failures';
import { CardGrid, CardHead, PageHeading } from '../core/PageParts';
import type { WritingPageProps } from '../core/pageProps';
import { approveSecretary, loadStaff, removeSecretary } from './api';
import type { StaffEntry } from './staff';

const texts = {
  loading: 'جاري التحميل...',
  title: 'فريق العمل',
  intro: 'أدر طلبات انضمام السكرتارية إلى عيادتك.',
  loadFailed: 'تعذر تحميل فريق العمل',
  unnamed: 'سكرتيرة',
  approved: 'مقبول',
  pending: 'بانتظار الموافقة',
  withdraw: ' إزالة الصلاحية',
  approve: ' قبول',
  reject: ' رفض',
  empty: 'لا توجد طلبات انضمام حالياً.',
  confirmRemove: 'هل أنت متأكد من إزالة صلاحية هذه السكرتيرة؟ لن تتمكن من الدخول إلى عيادتك.',
  actionFailed: 'خطأ أثناء التحديث',
};

function StaffCard(props: { entry: StaffEntry; onApprove: () => void; onRemove: () => void }) {
  const { entry, onApprove, onRemove } = props;
  return (
    <article className="glass-panel entity-card">
      <CardHead
        Icon={Users}
        title={entry.name || texts.unnamed}
        subtitle={
          <small className="muted" dir="ltr">
            {entry.phone ?? ''}
          </small>
        }
      >
        <span className={entry.approved ? 'status-pill status-confirmed' : 'status-pill status-pending'}>
          {entry.approved ? texts.approved : texts.pending}
        </span>
      </CardHead>
      <div className="entity-card-foot">
        {entry.approved ? (
          <button type="button" className="btn btn-ghost" style={{ color: 'var(--danger)' }} onClick={onRemove}>
            <Trash2 size={18} aria-hidden="true" />
            {texts.withdraw}
          </button>
        ) : (
          <>
            <button type="button" className="btn btn-primary" style={{ flex: 1 }} onClick={onApprove}>
              <CircleCheckBig size={18} aria-hidden="true" />
              {texts.approve}
            </button>
            <button type="button" className="btn btn-danger" onClick={onRemove}>
              <CircleX size={18} aria-hidden="true" />
              {texts.reject}
            </button>
          </>
        )}
      </div>
    </article>
  );
}

export function StaffTeamPage({ workspace, refresh }: WritingPageProps) {
  const [staff, setStaff] = useState<StaffEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const [loadedFor, setLoadedFor] = useState(workspace);
  // Only the latest load may set the lists: an earlier one that answers late is ignored.
  const loadNumber = useRef(0);

  /** Loads both lists; the caller has set loading and cleared the error. */
  const fetchLists = useCallback(() => {
    const number = ++loadNumber.current;
    const latest = () => number === loadNumber.current;
    return loadStaff().then(
      (entries) => {
        if (!latest()) return;
        setStaff(entries);
        setLoading(false);
      },
      (error: unknown) => {
        console.error('The staff lists could not be loaded', error);
        if (!latest()) return;
        // The lists keep what they held under the error line.
        setLoadError(failureMessage(error) || texts.loadFailed);
        setLoading(false);
      },
    );
  }, []);

  // A changed Workspace from the shell loads the lists again, showing the loading line meanwhile.
  if (workspace !== loadedFor) {
    setLoadedFor(workspace);
    setLoading(true);
    setLoadError('');
  }

  useEffect(() => {
    void fetchLists();
  }, [fetchLists, loadedFor]);

  const act = async (entry: StaffEntry, action: 'approve' | 'remove') => {
    if (action === 'remove' && !window.confirm(texts.confirmRemove)) return;
    setLoading(true);
    try {
      await (action === 'approve' ? approveSecretary(entry.id) : removeSecretary(entry.id));
    } catch (error) {
      toast.error(failureMessage(error) || texts.actionFailed);
      setLoading(false);
      return;
    }
    setLoadError('');
    await fetchLists();
    await refresh();
  };

  if (loading) return <p>{texts.loading}</p>;
  return (
    <div>
      <PageHeading title={texts.title} intro={texts.intro} />
      {loadError && <p className="error staff-load-error">{loadError}</p>}
      <CardGrid empty={staff.length === 0 ? texts.empty : null}>
        {staff.map((entry) => (
          <StaffCard
            key={`${entry.approved ? 'approved' : 'pending'}-${entry.id}`}
            entry={entry}
            onApprove={() => void act(entry, 'approve')}
            onRemove={() => void act(entry, 'remove')}
          />
        ))}
      </CardGrid>
    </div>
  );
}
