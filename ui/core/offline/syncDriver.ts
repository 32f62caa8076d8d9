// The sync driver sends the Outbox's staff entries whenever the shell asks (shown, back online,
// page change). It is single-flight across windows (a platform lock) and within the page: a trigger that arrives while a replay is sending only marks
// "run once more", and a second replay starts right after the first. So no entry is ever sent by
// two replays at once, and work queued during a replay does not wait for the next trigger. A replay
// that fails while the network is there (other than by the end of the session) is tried again on its
// own, with the bounded back-off of retryBackoff.
import { failureStatus, type StaffEntry } from './outbox';
import { createRetryBackoff } from './retryBackoff';

export const SYNC_NOTICE_RUNNING = 'جاري مزامنة تغييرات العمل المحفوظة...';
export const SYNC_NOTICE_DONE = 'تمت مزامنة تغييرات العمل المحفوظة.';
export const SYNC_NOTICE_FAILED = 'تعذر مزامنة بعض التغييرات المحفوظة.';
export const SYNC_NOTICE_CLEAR_MS = 3_500;

export interface SyncDriverHooks {
  /** The session token of the moment; empty text means signed out. */
  token: () => string;
  isOnline: () => boolean;
  /** How many staff entries wait in the Outbox now. */
  pendingCount: () => number;
  /** Sends the staff entries; reports each accepted entry as it goes. */
  replay: (token: string, onSent: (entry: StaffEntry) => void) => Promise<string[]>;
  /** Makes the shell read the Outbox's staff entries again. */
  rereadPending: () => void;
  /** Reloads the Workspace; settles when the reload has finished, whatever its outcome. */
  refresh: () => Promise<unknown>;
  setNotice: (notice: string) => void;
  /** Ends the session after the service refused the token (401) or the access (403). */
  signOut: (status: number) => void;
  isNetworkFailure: (error: unknown) => boolean;
}

export interface SyncDriver {
  /** Starts a replay, or asks the running one for one more pass. Settles when no pass is left. */
  trigger: () => Promise<void>;
  /** The shell is gone: nothing of a run still in flight touches it any more. */
  close: () => void;
}

// Several windows or tabs of the portal share one Outbox; the platform's lock lets one of them replay
// at a time. Where the platform has no locks, the in-page rule below is all there is.
export const REPLAY_LOCK_NAME = 'kelvora-portal-staff-replay';

function underReplayLock<T>(run: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  if (!locks || typeof locks.request !== 'function') return run();
  return locks.request(REPLAY_LOCK_NAME, run) as Promise<T>;
}

// A shell that is closed and drawn again (sign-in after sign-out, a remount) makes a new driver while
// the old one's replay may still be sending; the new one waits for it, so the rule holds across drivers.
let replayInFlight: Promise<void> | null = null;

export function createSyncDriver(hooks: SyncDriverHooks): SyncDriver {
  let running: Promise<void> | null = null;
  let runAgain = false;
  let closed = false;
  let clearTimer: ReturnType<typeof setTimeout> | undefined;
  // Declared with `trigger` below; the retry only starts a pass as any trigger does.
  const retry = createRetryBackoff(() => void driver.trigger());

  const setNotice = (notice: string) => {
    if (clearTimer !== undefined) {
      clearTimeout(clearTimer);
      clearTimer = undefined;
    }
    hooks.setNotice(notice);
  };

  async function pass(): Promise<void> {
    while (replayInFlight) {
      await replayInFlight;
      if (closed) return;
    }
    const token = hooks.token();
    if (!token) return;
    if (!hooks.isOnline() || hooks.pendingCount() === 0) {
      // Offline, the browser's online event starts the next pass.
      retry.reset();
      hooks.rereadPending();
      return;
    }
    setNotice(SYNC_NOTICE_RUNNING);
    let acceptedCount = 0;
    let sent: string[] = [];
    let failure: unknown;
    let failed = false;
    // The replay reads the queue only once it holds the lock, so it never sends what another
    // window sent while this one waited.
    const replay = underReplayLock(() =>
      hooks.replay(token, () => {
        acceptedCount += 1;
      }),
    );
    const settled = replay.then(
      () => undefined,
      () => undefined,
    );
    replayInFlight = settled;
    try {
      sent = await replay;
    } catch (error) {
      failed = true;
      failure = error;
    } finally {
      if (replayInFlight === settled) replayInFlight = null;
    }
    if (closed) return;
    hooks.rereadPending();

    if (!failed) {
      retry.reset();
      if (sent.length > 0) {
        await hooks.refresh();
        if (closed) return;
        setNotice(SYNC_NOTICE_DONE);
        clearTimer = setTimeout(() => {
          clearTimer = undefined;
          if (!closed) hooks.setNotice('');
        }, SYNC_NOTICE_CLEAR_MS);
      } else {
        setNotice('');
      }
      return;
    }

    const status = failureStatus(failure);
    if (status === 401 || status === 403) {
      hooks.signOut(status);
      return;
    }
    if (hooks.isOnline() && hooks.pendingCount() > 0) retry.schedule();
    // Entries accepted before the failure changed the service's records: show them now rather
    // than leave the old values on screen until the next periodic reload.
    if (acceptedCount > 0) {
      await hooks.refresh();
      if (closed) return;
    }
    if (hooks.isNetworkFailure(failure)) return;
    const message = failure instanceof Error ? failure.message : '';
    setNotice(message || SYNC_NOTICE_FAILED);
  }

  async function loop(): Promise<void> {
    try {
      do {
        runAgain = false;
        try {
          await pass();
        } catch (error) {
          // A failing hook (a refused storage write, a broken reload) must not wedge the driver.
          console.error('[sync] replay pass failed:', error);
        }
      } while (runAgain && !closed);
    } finally {
      running = null;
    }
  }

  const driver: SyncDriver = {
    trigger() {
      if (closed) return Promise.resolve();
      if (running) {
        runAgain = true;
        return running;
      }
      running = loop();
      return running;
    },
    close() {
      closed = true;
      runAgain = false;
      retry.reset();
      if (clearTimer !== undefined) clearTimeout(clearTimer);
      clearTimer = undefined;
    },
  };
  return driver;
}
