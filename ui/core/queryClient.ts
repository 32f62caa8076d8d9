// The one cache of server reads (the Workspace) and its copy in local storage, which lets the
// reception desk see the last Workspace after a restart without network.
import { createSyncStoragePersister } from '@tanstack/query-sync-storage-persister';
import { QueryClient } from '@tanstack/react-query';
import type { PersistQueryClientProviderProps } from '@tanstack/react-query-persist-client';
import { OFFLINE_CACHE_STORAGE_KEY } from './session';

const DAY_MS = 86_400_000;

export function createPortalQueryClient(): QueryClient {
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

// A write that storage refuses (for example when it is full) is dropped; the next change tries again.
export const persister = createSyncStoragePersister({
  storage: pageStorage(),
  key: OFFLINE_CACHE_STORAGE_KEY,
  throttleTime: 1_000,
});

export const persistOptions: PersistQueryClientProviderProps['persistOptions'] = {
  persister,
  maxAge: DAY_MS,
  buster: '',
  dehydrateOptions: { shouldDehydrateMutation: (mutation) => mutation.state.isPaused },
};
