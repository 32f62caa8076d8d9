import { dehydrate } from '@tanstack/react-query';
import { persistQueryClientRestore } from '@tanstack/react-query-persist-client';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPortalQueryClient, persistOptions } from './queryClient';
import { OFFLINE_CACHE_STORAGE_KEY } from './session';

const HOUR = 3_600_000;

function storedRecord(ageMs: number, buster = '') {
  return JSON.stringify({
    buster,
    timestamp: Date.now() - ageMs,
    clientState: {
      mutations: [],
      queries: [
        {
          queryKey: ['workspace'],
          queryHash: '["workspace"]',
          state: { data: { staff: { name: 'د. ريم' } }, status: 'success', dataUpdatedAt: Date.now() - ageMs },
        },
      ],
    },
  });
}

async function restore() {
  const client = createPortalQueryClient();
  await persistQueryClientRestore({ queryClient: client, ...persistOptions }).catch(() => undefined);
  return client;
}

describe('offline cache restore', () => {
  beforeEach(() => localStorage.clear());

  it('shows a Workspace saved less than a day ago', async () => {
    localStorage.setItem(OFFLINE_CACHE_STORAGE_KEY, storedRecord(23 * HOUR));
    const client = await restore();
    expect(client.getQueryData(['workspace'])).toEqual({ staff: { name: 'د. ريم' } });
  });

  it.each([
    ['older than a day', storedRecord(25 * HOUR)],
    ['from another cache version', storedRecord(HOUR, 'v2')],
    ['without a timestamp', JSON.stringify({ buster: '', clientState: { queries: [], mutations: [] } })],
    ['that cannot be read', '{not json'],
  ])('discards a record %s', async (_case, record) => {
    // The library reports an unreadable record on the console; that is expected here.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(OFFLINE_CACHE_STORAGE_KEY, record);
    const client = await restore();
    expect(client.getQueryData(['workspace'])).toBeUndefined();
    expect(localStorage.getItem(OFFLINE_CACHE_STORAGE_KEY)).toBeNull();
  });
});

describe('offline cache contents', () => {
  it('keeps the Workspace only: lists read by single pages never reach the device', () => {
    const client = createPortalQueryClient();
    client.setQueryData(['workspace'], { staff: { name: 'د. ريم' } });
    client.setQueryData(['chats'], [{ id: 1 }]);
    client.setQueryData(['staff'], [{ id: 'a' }]);
    const kept = dehydrate(client, persistOptions.dehydrateOptions).queries.map((query) => query.queryKey);
    expect(kept).toEqual([['workspace']]);
  });
});
