// The Workspace query: one key, a reload every 30 seconds, two retries, and the end of the session
// when the service refuses the token.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useLayoutEffect, useRef } from 'react';
import { ApiError, sessionRequest } from './api';
import { DEFAULT_FAILURE_SENTENCE } from './errors';
import type { Workspace } from './records';

export const WORKSPACE_QUERY_KEY = ['workspace'] as const;
export const WORKSPACE_RELOAD_MS = 30_000;
const WORKSPACE_RETRIES = 2;

function isAuthRefusal(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  return status === 401 || status === 403;
}

export interface WorkspaceQueryOptions {
  /** Nothing is loaded while signed out. */
  signedIn: boolean;
  /** Ends the session; called with the status when the service answers the Workspace with 401 or 403. */
  onSessionRefused: (status: number) => void;
}

export function useWorkspace({ signedIn, onSessionRefused }: WorkspaceQueryOptions) {
  // The query function outlives single renders; it reads the latest callback here.
  const refused = useRef(onSessionRefused);
  useLayoutEffect(() => {
    refused.current = onSessionRefused;
  });

  return useQuery({
    queryKey: WORKSPACE_QUERY_KEY,
    enabled: signedIn,
    refetchInterval: WORKSPACE_RELOAD_MS,
    // The return of the network reloads the Workspace at once, however fresh the stored copy is.
    refetchOnReconnect: 'always',
    // A refused token stays refused: the session has already ended, so retrying it is pointless.
    retry: (failureCount, error) => !isAuthRefusal(error) && failureCount < WORKSPACE_RETRIES,
    queryFn: async ({ signal }) => {
      try {
        const answer = await sessionRequest<{ data: Workspace }>('/api/portal/workspace', { signal });
        // An answer without a Workspace is a failed load, not an empty practice.
        if (!answer || typeof answer.data !== 'object' || answer.data === null) {
          throw new ApiError(DEFAULT_FAILURE_SENTENCE, 200);
        }
        return answer.data;
      } catch (error) {
        if (isAuthRefusal(error)) refused.current((error as { status: number }).status);
        throw error;
      }
    },
  });
}

/**
 * Lays a change the service has just accepted over the Workspace held here. Until the next reload
 * succeeds (it may fail, or the network may go), the screens and the next change start from it
 * rather than from the state before the change. A reload already on its way, which could bring
 * that older state back, is cancelled.
 */
export function useAcceptedChange() {
  const queryClient = useQueryClient();
  return useCallback(
    async (change: (workspace: Workspace) => Workspace) => {
      await queryClient.cancelQueries({ queryKey: WORKSPACE_QUERY_KEY });
      queryClient.setQueryData<Workspace>(WORKSPACE_QUERY_KEY, (current) => (current ? change(current) : current));
    },
    [queryClient],
  );
}
