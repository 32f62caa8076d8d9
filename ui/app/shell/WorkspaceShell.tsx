// The signed-in frame: loads the Workspace and keeps it fresh, draws the sidebar and the sync
// banner, hands the Workspace to the page of the route, and drives the replay of the Outbox.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { apiWrite } from '../../core/api';
import { isNetworkFailure } from '../../core/errors';
import { noteAccepted, pendingStaffEntries, replayStaffEntries, workspaceAfterAccepted, type StaffEntry } from '../../core/offline/outbox';
import { dismissRefusal, readRefusals, type Refusal } from '../../core/offline/refusals';
import { setOutboxAside, takeSetAsideFor } from '../../core/offline/setAside';
import { accountOf, type Workspace } from '../../core/records';
import { createSyncDriver, type SyncDriver } from '../../core/offline/syncDriver';
import { currentSessionToken, holdSessionToken } from '../../core/sessionToken';
import { settings } from '../../core/settings';
import { useAcceptedChange, useWorkspace } from '../../core/useWorkspace';
import { RefusalCard } from './RefusalCard';
import { ShellLoadError, ShellSkeleton } from './ShellStates';
import { Sidebar } from './Sidebar';
import { SyncBanner } from './SyncBanner';
import { WorkspaceRoutes } from './WorkspaceRoutes';
import { confirmSignOut, requestPersistentStorage } from './signOutGuard';

export interface SetTokenOptions {
  /** The sign-out keeps the work set aside for its account. */
  keepSetAside?: boolean;
}

export function WorkspaceShell({
  token,
  setToken,
}: {
  token: string;
  setToken: (token: string, options?: SetTokenOptions) => void;
}) {
  const navigate = useNavigate();
  const { pathname } = useLocation();

  // Every signed-in request is made beneath the shell and reads the token held here. A layout
  // effect runs before any effect of the tree sends, the Workspace's first load included.
  useLayoutEffect(() => {
    holdSessionToken(token);
    return () => holdSessionToken('');
  }, [token]);

  // A deliberate sign-out also ends the session on the service, best effort: it never waits for
  // that answer and never fails because of it.
  const signOut = useCallback(() => {
    apiWrite('/api/auth/sign-out', { method: 'POST', token }).catch(() => undefined);
    setToken('');
    navigate('/login', { replace: true });
  }, [token, setToken, navigate]);

  // The Workspace last shown names the account that queued the work.
  const shownWorkspace = useRef<Workspace | undefined>(undefined);

  // A session the service ended (401) keeps queued work aside for its account; withdrawn access
  // (403) ends everything.
  const sessionRefused = useCallback(
    (status: number) => {
      const workspace = shownWorkspace.current;
      const kept = status === 401 && setOutboxAside(accountOf(workspace), workspace?.staff?.name ?? '');
      setToken('', { keepSetAside: kept });
      navigate('/login', { replace: true });
    },
    [setToken, navigate],
  );

  const workspaceQuery = useWorkspace({ signedIn: token !== '', onSessionRefused: sessionRefused });
  useLayoutEffect(() => {
    if (workspaceQuery.data) shownWorkspace.current = workspaceQuery.data;
  });

  const { refetch } = workspaceQuery;
  const refresh = useCallback(async () => {
    await refetch();
  }, [refetch]);

  // An entry the replay got accepted stands over the Workspace held here until a reload brings the
  // service's own: the pages show it and the next change builds on it, even when that reload fails.
  const acceptChange = useAcceptedChange();
  const accepted = useCallback(
    (entry: StaffEntry) => {
      noteAccepted(entry);
      return acceptChange((current) => workspaceAfterAccepted(current, entry));
    },
    [acceptChange],
  );

  const [pendingActions, setPendingActions] = useState<StaffEntry[]>(() => pendingStaffEntries());
  const [refusals, setRefusals] = useState<Refusal[]>(() => readRefusals());
  const [notice, setNotice] = useState('');
  // The refusals are read with the queue: a replay that drops an entry adds its row.
  const rereadPending = useCallback(() => {
    setPendingActions(pendingStaffEntries());
    setRefusals(readRefusals());
  }, []);

  // The sync driver outlives single renders; it reads the latest sign-out and reload here.
  const latest = useRef({ sessionRefused, refresh, accepted });
  useLayoutEffect(() => {
    latest.current = { sessionRefused, refresh, accepted };
  });
  const driver = useRef<SyncDriver | null>(null);

  useEffect(() => {
    const created = createSyncDriver({
      token: currentSessionToken,
      isOnline: () => navigator.onLine,
      // No replay before a Workspace names the account: a 401 met by that replay could not say
      // whose work to keep aside.
      pendingCount: () => (accountOf(shownWorkspace.current) ? pendingStaffEntries().length : 0),
      replay: (replayToken, onSent) =>
        replayStaffEntries(replayToken, {
          onSent: async (entry) => {
            onSent(entry);
            await latest.current.accepted(entry);
          },
        }),
      rereadPending,
      refresh: () => latest.current.refresh(),
      setNotice,
      signOut: (status) => latest.current.sessionRefused(status),
      isNetworkFailure,
    });
    driver.current = created;
    const onOnline = () => void created.trigger();
    window.addEventListener('online', onOnline);
    return () => {
      window.removeEventListener('online', onOnline);
      created.close();
      if (driver.current === created) driver.current = null;
    };
  }, [rereadPending]);

  // Once the Workspace names the account: its own set-aside work comes back and is replayed;
  // another account's is discarded.
  const account = accountOf(workspaceQuery.data);
  useEffect(() => {
    if (!account) return;
    takeSetAsideFor(account);
    // The driver re-reads the queue on every pass, offline too; the first replay waits for this.
    void driver.current?.trigger();
  }, [account]);

  // The first draw and every change of page start a replay.
  useEffect(() => {
    void driver.current?.trigger();
  }, [pathname]);

  useEffect(() => {
    // Another window of the portal changed local storage: its queue is ours too.
    window.addEventListener('storage', rereadPending);
    return () => window.removeEventListener('storage', rereadPending);
  }, [rereadPending]);

  useEffect(() => {
    requestPersistentStorage();
  }, []);

  // A page queued work (or took it out of the queue): the banner follows, and with the network there
  // a replay sends it at once rather than at the next page change. A save whose answer was lost, or a
  // change queued behind an earlier one of the same record, thus goes out in queue order right away.
  const queueChanged = useCallback(() => {
    rereadPending();
    if (navigator.onLine) void driver.current?.trigger();
  }, [rereadPending]);

  const dismiss = useCallback(
    (id: string) => {
      dismissRefusal(id);
      rereadPending();
    },
    [rereadPending],
  );

  // The board opens the walk-in form filled from the refused booking.
  const rebook = useCallback(
    (refusal: Refusal) => navigate('/dashboard/appointments', { state: { walkInDraft: refusal.walkIn } }),
    [navigate],
  );

  const askedSignOut = useCallback(() => {
    if (confirmSignOut()) signOut();
  }, [signOut]);

  const workspace = workspaceQuery.data;
  if (!workspace) {
    // Pending covers the restoring of the stored copy and a first load that waits for the network:
    // only a load that has failed shows the error frame.
    return workspaceQuery.isError ? <ShellLoadError /> : <ShellSkeleton />;
  }

  return (
    <div className="app-container">
      <Sidebar workspace={workspace} publicSiteUrl={settings.publicSiteUrl} onSignOut={askedSignOut} />
      <main className="main-content">
        <SyncBanner pendingCount={pendingActions.length} notice={notice} />
        <RefusalCard refusals={refusals} onDismiss={dismiss} onRebook={rebook} />
        <WorkspaceRoutes
          workspace={workspace}
          refresh={refresh}
          pendingActions={pendingActions}
          onPendingActionsChange={queueChanged}
        />
      </main>
    </div>
  );
}
