import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isNetworkFailure } from '../errors';
import { holdSessionToken } from '../sessionToken';
import { apiWrite } from '../api';
import { registerEntryKind, type QueuedEntry } from './entryKinds';
import { appendOutboxEntry, makeOutboxId, newEntry, pendingStaffEntries, replayStaffEntries, type StaffEntry } from './outbox';
import {
  SYNC_NOTICE_CLEAR_MS,
  SYNC_NOTICE_DONE,
  SYNC_NOTICE_FAILED,
  SYNC_NOTICE_RUNNING,
  REPLAY_LOCK_NAME,
  createSyncDriver,
  type SyncDriver,
  type SyncDriverHooks,
} from './syncDriver';
import { RETRY_FIRST_MS, RETRY_MAX_MS } from './retryBackoff';

/** A fetch whose answers are released by the test, one request at a time. */
function heldFetch() {
  const requests: Array<{ path: string; body: unknown; answer: (status: number, body?: string) => void }> = [];
  const fetchMock = vi.fn(
    (path: string, init: RequestInit) =>
      new Promise<Response>((resolve) => {
        requests.push({
          path,
          body: JSON.parse(String(init.body)),
          answer: (status, body = '{}') => resolve(new Response(body, { status })),
        });
      }),
  );
  vi.stubGlobal('fetch', fetchMock);
  return requests;
}

function immediateFetch(...statuses: Array<number | string>) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      const status = statuses.shift() ?? 200;
      if (typeof status === 'string') throw new TypeError(status);
      return new Response(status === 500 ? '{"error":"boom"}' : '{}', { status });
    }),
  );
}

// Every driver a test makes is closed after it, so that no retry of one test runs in the next.
const drivers: SyncDriver[] = [];

function driverWith(overrides: Partial<SyncDriverHooks> = {}) {
  const notices: string[] = [];
  const hooks = {
    token: () => 'tok',
    isOnline: () => true,
    pendingCount: () => pendingStaffEntries().length,
    replay: (token: string, onSent: (entry: StaffEntry) => void) => replayStaffEntries(token, { onSent }),
    rereadPending: vi.fn(),
    refresh: vi.fn(async () => undefined),
    setNotice: vi.fn((notice: string) => notices.push(notice)),
    signOut: vi.fn(),
    isNetworkFailure,
    ...overrides,
  };
  const driver = createSyncDriver(hooks);
  drivers.push(driver);
  return { driver, hooks, notices };
}

// A kind of queued work of the tests' own, replayed like any staff entry.
const TEST_CHANGE = 'staff.test.change';
interface TestChange extends QueuedEntry {
  type: typeof TEST_CHANGE;
  recordId: number;
  status: string;
  note: string;
}
registerEntryKind<TestChange>({
  type: TEST_CHANGE,
  send: (entry, token) =>
    apiWrite(`/api/test-records/${entry.recordId}/status`, { method: 'PATCH', token, body: { status: entry.status, note: entry.note } }),
});
const queueChange = (recordId: number, status: string, note: string): TestChange =>
  appendOutboxEntry<TestChange>({ ...newEntry(makeOutboxId('change'), TEST_CHANGE), recordId, status, note });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  window.localStorage.clear();
  holdSessionToken('tok');
});
afterEach(() => {
  for (const driver of drivers.splice(0)) driver.close();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  holdSessionToken('');
});

describe('sync driver', () => {
  it('runs once more after a replay when triggers arrive during it, sending every entry once', async () => {
    const requests = heldFetch();
    queueChange(1, 'confirmed', 'a');
    queueChange(2, 'confirmed', 'b');
    const { driver, hooks } = driverWith();

    const first = driver.trigger();
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    // A page change and an online event while the first entry is on its way.
    const second = driver.trigger();
    const third = driver.trigger();
    queueChange(3, 'cancelled', 'c');

    requests[0].answer(200);
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    requests[1].answer(200);
    // The second pass picks up the entry queued meanwhile without waiting for another trigger.
    await vi.waitFor(() => expect(requests).toHaveLength(3));
    requests[2].answer(200);
    await Promise.all([first, second, third]);

    expect(requests.map((r) => r.path)).toEqual([
      '/api/test-records/1/status',
      '/api/test-records/2/status',
      '/api/test-records/3/status',
    ]);
    expect(pendingStaffEntries()).toEqual([]);
    expect(hooks.refresh).toHaveBeenCalledTimes(2);
  });

  it('a second driver waits for the replay of a closed one instead of sending the same entries', async () => {
    const requests = heldFetch();
    queueChange(1, 'confirmed', 'a');
    const old = driverWith();
    void old.driver.trigger();
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    old.driver.close();

    const fresh = driverWith();
    const run = fresh.driver.trigger();
    await flush();
    expect(requests).toHaveLength(1);
    requests[0].answer(200);
    await run;
    expect(requests).toHaveLength(1);
    expect(old.hooks.setNotice).toHaveBeenCalledTimes(1);
  });

  it("replays only while holding the platform's lock shared by every window of the portal", async () => {
    immediateFetch(200);
    const entry = queueChange(1, 'confirmed', 'a');
    const waiting: Array<{ name: string; grant: () => Promise<unknown> }> = [];
    const request = vi.fn(
      (name: string, run: () => Promise<unknown>) =>
        new Promise((resolve) => waiting.push({ name, grant: () => run().then(resolve) })),
    );
    vi.stubGlobal('navigator', { onLine: true, locks: { request } });
    const replay = vi.fn((token: string, onSent: (entry: StaffEntry) => void) => replayStaffEntries(token, { onSent }));
    const { driver } = driverWith({ replay });

    const run = driver.trigger();
    await flush();
    // Another window holds the lock: nothing is sent until it is granted here.
    expect(waiting.map((w) => w.name)).toEqual([REPLAY_LOCK_NAME]);
    expect(replay).not.toHaveBeenCalled();
    await waiting[0].grant();
    await run;
    expect(replay).toHaveBeenCalledTimes(1);
    expect(pendingStaffEntries()).not.toContainEqual(entry);
  });

  it('shows the success notice only when an entry was accepted, and clears it 3.5 seconds later', async () => {
    vi.useFakeTimers();
    immediateFetch(200);
    queueChange(1, 'confirmed', 'a');
    const { driver, notices, hooks } = driverWith();
    await driver.trigger();

    expect(notices).toEqual([SYNC_NOTICE_RUNNING, SYNC_NOTICE_DONE]);
    expect(hooks.refresh).toHaveBeenCalledTimes(1);
    expect(hooks.rereadPending).toHaveBeenCalled();
    vi.advanceTimersByTime(SYNC_NOTICE_CLEAR_MS - 1);
    expect(notices).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(notices).toEqual([SYNC_NOTICE_RUNNING, SYNC_NOTICE_DONE, '']);
  });

  it('clears the notice without a reload when every entry was refused for good', async () => {
    immediateFetch(409);
    queueChange(1, 'confirmed', 'a');
    const { driver, notices, hooks } = driverWith();
    await driver.trigger();
    expect(notices).toEqual([SYNC_NOTICE_RUNNING, '']);
    expect(hooks.refresh).not.toHaveBeenCalled();
  });

  it.each<[string, Array<number | string>, { notice: string | null; signOut: boolean; refresh: number }]>([
    ['a server failure shows its sentence', [500], { notice: 'حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.', signOut: false, refresh: 0 }],
    ['no network leaves the notice as it was', ['Failed to fetch'], { notice: null, signOut: false, refresh: 0 }],
    ['401 signs out', [401], { notice: null, signOut: true, refresh: 0 }],
    ['403 signs out', [403], { notice: null, signOut: true, refresh: 0 }],
    ['a failure after an accepted entry still reloads the Workspace', [200, 500], { notice: 'حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.', signOut: false, refresh: 1 }],
  ])('%s', async (_name, answers, expected) => {
    immediateFetch(...answers);
    queueChange(1, 'confirmed', 'a');
    queueChange(2, 'confirmed', 'b');
    const { driver, notices, hooks } = driverWith();
    await driver.trigger();

    expect(notices[0]).toBe(SYNC_NOTICE_RUNNING);
    expect(notices[1] ?? null).toBe(expected.notice);
    expect(hooks.signOut).toHaveBeenCalledTimes(expected.signOut ? 1 : 0);
    expect(hooks.refresh).toHaveBeenCalledTimes(expected.refresh);
    expect(hooks.rereadPending).toHaveBeenCalled();
  });

  it('falls back to its own sentence for a failure without a message', async () => {
    queueChange(1, 'confirmed', 'a');
    const { driver, notices } = driverWith({ replay: () => Promise.reject(new Error('')) });
    await driver.trigger();
    expect(notices).toEqual([SYNC_NOTICE_RUNNING, SYNC_NOTICE_FAILED]);
  });

  it.each([
    ['offline', { isOnline: () => false }],
    ['nothing queued', {}],
  ])('only re-reads the pending entries when %s', async (name, overrides) => {
    if (name === 'offline') queueChange(1, 'confirmed', 'a');
    const replay = vi.fn(async () => []);
    const { driver, hooks, notices } = driverWith({ ...overrides, replay });
    await driver.trigger();
    expect(replay).not.toHaveBeenCalled();
    expect(hooks.rereadPending).toHaveBeenCalledTimes(1);
    expect(notices).toEqual([]);
  });

  it('touches nothing after the shell was closed during a replay', async () => {
    const requests = heldFetch();
    queueChange(1, 'confirmed', 'a');
    const { driver, hooks, notices } = driverWith();
    const run = driver.trigger();
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    driver.close();
    requests[0].answer(200);
    await run;
    expect(notices).toEqual([SYNC_NOTICE_RUNNING]);
    expect(hooks.rereadPending).not.toHaveBeenCalled();
    expect(hooks.refresh).not.toHaveBeenCalled();
  });

  describe('retrying on its own while online', () => {
    /** Answers each request with the next status (a text: no answer at all) and counts them. */
    function countedFetch(answers: Array<number | string>) {
      const state = { requests: 0 };
      vi.stubGlobal(
        'fetch',
        vi.fn(async () => {
          state.requests += 1;
          const answer = answers.shift() ?? 200;
          if (typeof answer === 'string') throw new TypeError(answer);
          return new Response('{}', { status: answer });
        }),
      );
      return state;
    }

    it('sends the queue again 2 s after a transient failure, each wait twice the last up to 30 s, and from 2 s again after a success', async () => {
      vi.useFakeTimers();
      const fetched = countedFetch([502, 504, 'Failed to fetch', 503, 500, 502, 504, 200, 502, 200]);
      queueChange(1, 'confirmed', 'a');
      const { driver } = driverWith();
      await driver.trigger();
      expect(fetched.requests).toBe(1);

      const waits = [RETRY_FIRST_MS, 4_000, 8_000, 16_000, RETRY_MAX_MS, RETRY_MAX_MS, RETRY_MAX_MS];
      for (const wait of waits) {
        const before = fetched.requests;
        await vi.advanceTimersByTimeAsync(wait - 1);
        expect(fetched.requests).toBe(before);
        await vi.advanceTimersByTimeAsync(1);
        expect(fetched.requests).toBe(before + 1);
      }
      expect(pendingStaffEntries()).toEqual([]);

      // The next failure starts again from the first wait.
      queueChange(2, 'confirmed', 'b');
      await driver.trigger();
      const before = fetched.requests;
      await vi.advanceTimersByTimeAsync(RETRY_FIRST_MS);
      expect(fetched.requests).toBe(before + 1);
      expect(pendingStaffEntries()).toEqual([]);
    });

    it.each<[string, number | string, boolean]>([
      ['the network is gone (the online event starts the next replay)', 'Failed to fetch', false],
      ['the session ended', 401, true],
      ['access was withdrawn', 403, true],
    ])('does not retry when %s', async (_name, answer, stillOnline) => {
      vi.useFakeTimers();
      let up = true;
      const fetched = countedFetch([]);
      vi.mocked(fetch).mockImplementationOnce(async () => {
        fetched.requests += 1;
        up = stillOnline;
        if (typeof answer === 'string') throw new TypeError(answer);
        return new Response('{}', { status: answer });
      });
      queueChange(1, 'confirmed', 'a');
      const { driver } = driverWith({ isOnline: () => up });
      await driver.trigger();
      await vi.advanceTimersByTimeAsync(RETRY_MAX_MS * 2);
      expect(fetched.requests).toBe(1);
    });

    it('a closed driver retries nothing', async () => {
      vi.useFakeTimers();
      const fetched = countedFetch([502]);
      queueChange(1, 'confirmed', 'a');
      const { driver } = driverWith();
      await driver.trigger();
      driver.close();
      await vi.advanceTimersByTimeAsync(RETRY_MAX_MS * 2);
      expect(fetched.requests).toBe(1);
    });
  });
});
