// A group of screens in a file of its own, loaded on first use. A group whose file cannot be fetched
// (a desk that lost the network before the file came) says so where its screen stands and is fetched
// again when the network comes back: never an empty frame.
import { createElement, useEffect, useSyncExternalStore, type ComponentType, type ReactNode } from 'react';

const texts = {
  waitingForNetwork: 'تعذّر تحميل هذه الشاشة بدون اتصال. ستُحمَّل تلقائياً عند عودة الاتصال.',
};

/**
 * How long a group whose file could not be fetched while the browser reports itself online (the
 * service that serves the page is down, say) waits before it is fetched again.
 */
export const GROUP_RETRY_MS = 5_000;

export interface ScreenGroup<M> {
  /** Fetches the group, once however often asked; resolves once it is in, after as many attempts as that takes. */
  (): Promise<M>;
  /** Resolves once the group is in or an attempt to fetch it has failed. */
  settled(): Promise<void>;
  /** The group, once it is in. */
  loaded?: M;
  /** An attempt failed and the group waits for the network to fetch it again. */
  waiting: boolean;
  subscribe(listener: () => void): () => void;
}

/** Resolves when the network comes back, or after GROUP_RETRY_MS while the browser reports itself online. */
function networkBack(): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      window.removeEventListener('online', done);
      window.clearTimeout(timer);
      resolve();
    };
    window.addEventListener('online', done);
    const timer = navigator.onLine ? window.setTimeout(done, GROUP_RETRY_MS) : undefined;
  });
}

export function screenGroup<M>(load: () => Promise<M>): ScreenGroup<M> {
  const listeners = new Set<() => void>();
  let loading: Promise<M> | undefined;
  let firstAttempt: Promise<void> | undefined;
  const setWaiting = (waiting: boolean) => {
    group.waiting = waiting;
    for (const listener of listeners) listener();
  };
  async function attempts(): Promise<M> {
    for (;;) {
      try {
        const module = await load();
        group.loaded = module;
        setWaiting(false);
        return module;
      } catch {
        setWaiting(true);
        await networkBack();
      }
    }
  }
  const group = Object.assign(() => (loading ??= attempts()), {
    settled: () =>
      (firstAttempt ??= new Promise<void>((resolve) => {
        if (group.loaded || group.waiting) return resolve();
        const listener = () => {
          listeners.delete(listener);
          resolve();
        };
        listeners.add(listener);
        void group();
      })),
    waiting: false,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  }) as ScreenGroup<M>;
  return group;
}

/** The sentence of a group waiting for the network, in the frame its screen stands in. */
export function GroupWaiting({ fullFrame }: { fullFrame: boolean }) {
  return (
    <div className={fullFrame ? 'app-container app-centered-state' : 'app-centered-state screen-group-waiting'} role="status">
      {texts.waitingForNetwork}
    </div>
  );
}

/**
 * A screen of a group: drawn at once when its group is in, otherwise `loading` (nothing unless
 * given) until it is, or the sentence of a group waiting for the network. Once drawn it stays the
 * same element, so that nothing re-draws it from scratch (a page's own state, the day the board
 * shows, say, is kept). `fullFrame`: the screen is the whole page, not the page area beside the
 * sidebar.
 */
export function screen<M, P extends object>(
  from: ScreenGroup<M>,
  pick: (module: M) => ComponentType<P>,
  { fullFrame = false, loading = null }: { fullFrame?: boolean; loading?: ReactNode } = {},
) {
  return function Screen(props: P) {
    const module = useSyncExternalStore(from.subscribe, () => from.loaded);
    const waiting = useSyncExternalStore(from.subscribe, () => from.waiting);
    useEffect(() => {
      if (!module) void from();
    }, [module]);
    if (module) return createElement(pick(module), props);
    return waiting ? <GroupWaiting fullFrame={fullFrame} /> : loading;
  };
}
