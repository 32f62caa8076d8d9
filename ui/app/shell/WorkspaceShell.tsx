// The signed-in frame: loads the Workspace and keeps it fresh, draws the sidebar and the sync
// banner, hands the Workspace to the page of the route, and drives the replay of the Outbox.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { pendingStaffEntries, replayStaffEntries, type StaffEntry } from '../../core/offline/outbox';
import { createSyncDriver, type SyncDriver } from '../../core/offline/syncDriver';
import { ApiError, apiRequest } from '../../core/api';
import { DEFAULT_FAILURE_SENTENCE, isNetworkFailure } from '../../core/errors';
import type { Workspace } from '../../core/records';
import { settings } from '../../core/settings';
import { ShellLoadError, ShellSkeleton } from './ShellStates';
import { Sidebar } from './Sidebar';
import { SyncBanner } from './SyncBanner';
import { WorkspaceRoutes } from './WorkspaceRoutes';
import { confirmSignOut, requestPersistentStorage } from './signOutGuard';

export const WORKSPACE_QUERY_KEY = ['workspace'] as const;
export const WORKSPACE_RELOAD_MS = 30_000;
const WORKSPACE_RETRIES = 2;

function isAuthRefusal(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  return status === 401 || status === 403;
}

export function WorkspaceShell({ token, setToken }: { token: string; setToken: (token: string) => void }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();

  const signOut = useCallback(() => {
    setToken('');
    navigate('/login', { replace: true });
  }, [setToken, navigate]);

  // The query function and the sync driver outlive single renders; they read the latest values here.
  const latest = useRef({ token, signOut });
  latest.current = { token, signOut };

  const workspaceQuery = useQuery({
    queryKey: WORKSPACE_QUERY_KEY,
    enabled: token !== '',
    refetchInterval: WORKSPACE_RELOAD_MS,
    // A refused token stays refused: the session has already ended, so retrying it is pointless.
    retry: (failureCount, error) => !isAuthRefusal(error) && failureCount < WORKSPACE_RETRIES,
    queryFn: async ({ signal }) => {
      try {
        const answer = await apiRequest<{ data: Workspace }>('/api/portal/workspace', {
          token: latest.current.token,
          signal,
        });
        // An answer without a Workspace is a failed load, not an empty practice.
        if (!answer || typeof answer.data !== 'object' || answer.data === null) {
          throw new ApiError(DEFAULT_FAILURE_SENTENCE, 200);
        }
        return answer.data;
      } catch (error) {
        if (isAuthRefusal(error)) latest.current.signOut();
        throw error;
      }
    },
  });

  const { refetch } = workspaceQuery;
  const refresh = useCallback(async () => {
    await refetch();
  }, [refetch]);

  const [pendingActions, setPendingActions] = useState<StaffEntry[]>(() => pendingStaffEntries());
  const [notice, setNotice] = useState('');
  const rereadPending = useCallback(() => setPendingActions(pendingStaffEntries()), []);

  const driverHooks = useRef({ refresh });
  driverHooks.current = { refresh };
  const driver = useRef<SyncDriver | null>(null);

  useEffect(() => {
    const created = createSyncDriver({
      token: () => latest.current.token,
      isOnline: () => navigator.onLine,
      pendingCount: () => pendingStaffEntries().length,
      replay: (replayToken, onSent) => replayStaffEntries(replayToken, { onSent }),
      rereadPending,
      refresh: () => driverHooks.current.refresh(),
      setNotice,
      signOut: () => latest.current.signOut(),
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

  const askedSignOut = useCallback(() => {
    if (confirmSignOut()) signOut();
  }, [signOut]);

  const workspace = workspaceQuery.data;
  if (!workspace) {
    return workspaceQuery.isLoading ? <ShellSkeleton /> : <ShellLoadError />;
  }

  return (
    <div className="app-container">
      <Sidebar workspace={workspace} publicSiteUrl={settings.publicSiteUrl} onSignOut={askedSignOut} />
      <main className="main-content">
        <SyncBanner pendingCount={pendingActions.length} notice={notice} />
        <WorkspaceRoutes
          workspace={workspace}
          refresh={refresh}
          token={token}
          pendingActions={pendingActions}
          onPendingActionsChange={rereadPending}
        />
      </main>
    </div>
  );
}
