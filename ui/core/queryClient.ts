// The one cache of server reads (the Workspace) and its copy in local storage, which lets the
// reception desk see the last Workspace after a restart without network.
import { createSyncStoragePersister } from '@tanstack/query-sync-storage-persister';
import { QueryClient, defaultShouldDehydrateQuery, onlineManager } from '@tanstack/react-query';
import type { PersistQueryClientProviderProps } from '@tanstack/react-query-persist-client';
import { OFFLINE_CACHE_STORAGE_KEY } from './session';
import { WORKSPACE_QUERY_KEY } from './useWorkspace';

const DAY_MS = 86_400_000;

/**
 * The query library counts itself online until the browser fires its first `offline` event; a start
 * without network would then spend the Workspace's first load and its retries on failures. From
 * here on it follows the browser's own state, and a read that starts offline waits for the network.
 */
export function followBrowserOnlineState(): void {
  if (typeof navigator !== 'undefined' && typeof navigator.onLine === 'boolean') onlineManager.setOnline(navigator.onLine);
}

export function createPortalQueryClient(): QueryClient {
  followBrowserOnlineState();
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 60_000, gcTime: DAY_MS, retry: 2 },
      mutations: { retry: 2 },
    },
  });
}

export const queryClient = createPortalQueryClient();

function pageStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

/** The offline copy is written at most this often: once this long after the first change of a burst. */
export const OFFLINE_CACHE_WRITE_MS = 1_000;

// A write that storage refuses (for example when it is full) is dropped; the next change tries again.
export const persister = createSyncStoragePersister({
  storage: pageStorage(),
  key: OFFLINE_CACHE_STORAGE_KEY,
  throttleTime: OFFLINE_CACHE_WRITE_MS,
});

export const persistOptions: PersistQueryClientProviderProps['persistOptions'] = {
  persister,
  maxAge: DAY_MS,
  buster: '',
  dehydrateOptions: {
    // Only the Workspace is kept for an offline start; lists read by single pages (chats, staff,
    // registration) are read again when the page opens and never stored on the device.
    shouldDehydrateQuery: (query) => defaultShouldDehydrateQuery(query) && query.queryKey[0] === WORKSPACE_QUERY_KEY[0],
    shouldDehydrateMutation: (mutation) => mutation.state.isPaused,
  },
};
