// The doctor's secretaries: join requests to approve or reject, and approved secretaries whose
// access can be withdrawn. The lists are a query of the service, reloaded after every accepted
// action and whenever the shell hands over a changed Workspace. Actions are online only.
import { CircleCheckBig, CircleX, Trash2, Users } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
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

export const STAFF_QUERY_KEY = ['staff'] as const;

export function StaffTeamPage({ workspace, refresh }: WritingPageProps) {
  // Each Workspace the shell hands over loads the lists again, under a key of its own: an answer to
  // an earlier load is never shown over a later one.
  const [loadedFor, setLoadedFor] = useState(workspace);
  const [generation, setGeneration] = useState(0);
  if (workspace !== loadedFor) {
    setLoadedFor(workspace);
    setGeneration((current) => current + 1);
  }
  const lists = useQuery({
    queryKey: [...STAFF_QUERY_KEY, generation],
    queryFn: loadStaff,
    // Asked for whatever the browser says of the network: without it, the failure is the error line.
    networkMode: 'always',
    retry: false,
    staleTime: 0,
    gcTime: 0,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
  });
  // The lists keep what they held under the error line of a failed reload.
  const [staff, setStaff] = useState<StaffEntry[]>([]);
  if (lists.data && lists.data !== staff) setStaff(lists.data);
  const [acting, setActing] = useState(false);

  useEffect(() => {
    if (lists.error) console.error('The staff lists could not be loaded', lists.error);
  }, [lists.error]);

  const act = async (entry: StaffEntry, action: 'approve' | 'remove') => {
    if (action === 'remove' && !window.confirm(texts.confirmRemove)) return;
    setActing(true);
    try {
      await (action === 'approve' ? approveSecretary(entry.id) : removeSecretary(entry.id));
    } catch (error) {
      toast.error(failureMessage(error) || texts.actionFailed);
      setActing(false);
      return;
    }
    await lists.refetch();
    setActing(false);
    await refresh();
  };

  const loading = acting || lists.isFetching;
  const loadError = lists.isError ? failureMessage(lists.error) || texts.loadFailed : '';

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
