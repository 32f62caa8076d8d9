// Queued work that a transient failure left behind (a 502 or 504, a cut connection, a service being
// restarted) is sent again on its own while the network is there: first after RETRY_FIRST_MS, then
// after twice the last wait each time, never more than RETRY_MAX_MS apart. A success, or the network
// coming back, starts again from the first wait.
export const RETRY_FIRST_MS = 2_000;
export const RETRY_MAX_MS = 30_000;

export interface RetryBackoff {
  /** Runs the retry once after the current wait (unless one is already waiting), and doubles the wait. */
  schedule: () => void;
  /** Drops a waiting retry; the next one waits the first wait again. */
  reset: () => void;
}

export function createRetryBackoff(retry: () => void): RetryBackoff {
  let wait = RETRY_FIRST_MS;
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    schedule() {
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        retry();
      }, wait);
      wait = Math.min(wait * 2, RETRY_MAX_MS);
    },
    reset() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      wait = RETRY_FIRST_MS;
    },
  };
}
