// The screens in groups, each group a file of its own loaded on first use: the entry holds only
// React, the router and the query client, so the sign-in screen parses no more than its own group.
// Once signed in, every group is fetched while the page is idle, so that the pages open without a
// wait and still open when the network is gone later.
import { createElement, lazy, type ComponentType } from 'react';

/**
 * `load` that, when the file cannot be fetched (a desk that lost the network before the group was
 * fetched), waits for the network to come back and tries again rather than failing the page: the
 * page waits in its loading state meanwhile.
 */
export function retriedWhenOnline<T>(load: () => Promise<T>): () => Promise<T> {
  return async function attempt(): Promise<T> {
    try {
      return await load();
    } catch (error) {
      if (typeof window === 'undefined' || navigator.onLine) throw error;
      await new Promise((resolve) => window.addEventListener('online', resolve, { once: true }));
      return attempt();
    }
  };
}

/** A group's loader; `loaded` holds the group once it is in. */
interface Group<M> {
  (): Promise<M>;
  loaded?: M;
}

function group<M>(load: () => Promise<M>): Group<M> {
  const retried = retriedWhenOnline(load);
  const get: Group<M> = () => retried().then((module) => (get.loaded = module));
  return get;
}

const groups = {
  signedOut: group(() => import('./screenGroups/signedOut')),
  shell: group(() => import('./shell/WorkspaceShell')),
  board: group(() => import('./screenGroups/board')),
  chats: group(() => import('./screenGroups/chats')),
  practice: group(() => import('./screenGroups/practice')),
  team: group(() => import('./screenGroups/team')),
};

/**
 * A screen of a group: drawn at once when its group is in, otherwise suspended until it is. (Each
 * suspension that shows its fallback holds the screen back for React's pacing of fallbacks, a few
 * hundred milliseconds: the first screen's group is therefore in before the first rendering.)
 */
function screen<M, P extends object>(from: Group<M>, pick: (module: M) => ComponentType<P>) {
  const Suspended = lazy(async () => ({ default: pick(await from()) }));
  return function Screen(props: P) {
    return from.loaded ? createElement(pick(from.loaded), props) : <Suspended {...props} />;
  };
}

/** Fetches the group the first screen needs; resolves once it is in, or could not be fetched. */
export function loadFirstScreen(signedIn: boolean): Promise<unknown> {
  return (signedIn ? groups.shell() : groups.signedOut()).catch(() => undefined);
}

const idle = (run: () => void): (() => void) => {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(run, { timeout: 5_000 });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(run, 1_000);
  return () => window.clearTimeout(id);
};

/** Fetches every signed-in group; resolves once all are in. */
export function loadSignedInScreens(): Promise<unknown> {
  return Promise.all([groups.shell(), groups.board(), groups.chats(), groups.practice(), groups.team()]);
}

/** Fetches every signed-in group once the page is idle; gives back the cancel. */
export function prefetchSignedInScreens(): () => void {
  return idle(() => void loadSignedInScreens().catch(() => {}));
}

export const SignIn = screen(groups.signedOut, (m) => m.SignIn);
export const Register = screen(groups.signedOut, (m) => m.Register);
export const WorkspaceShell = screen(groups.shell, (m) => m.WorkspaceShell);
export const AppointmentBoard = screen(groups.board, (m) => m.AppointmentBoard);
export const ChatsPage = screen(groups.chats, (m) => m.ChatsPage);
export const OverviewPage = screen(groups.practice, (m) => m.OverviewPage);
export const ReadinessPage = screen(groups.practice, (m) => m.ReadinessPage);
export const PatientHistoryPage = screen(groups.practice, (m) => m.PatientHistoryPage);
export const ProfilePage = screen(groups.practice, (m) => m.ProfilePage);
export const ClinicsPage = screen(groups.practice, (m) => m.ClinicsPage);
export const StaffTeamPage = screen(groups.team, (m) => m.StaffTeamPage);
export const WeeklySchedulePage = screen(groups.team, (m) => m.WeeklySchedulePage);
