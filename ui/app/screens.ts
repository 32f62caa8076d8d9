// The screens in groups, each group a file of its own loaded on first use: the entry holds only
// React, the router and the query client, so the sign-in screen parses no more than its own group.
// With a session, every signed-in group is asked for as the page starts, so that the pages still
// open when the network goes right after; the first rendering waits for the shell's group only.
import { createElement } from 'react';
import { loadPageScreens } from './pageScreens';
import { screen, screenGroup } from './screenGroup';
import { ShellSkeleton } from './shell/ShellStates';

const signedOut = screenGroup(() => import('./screenGroups/signedOut'));
const shell = screenGroup(() => import('./shell/WorkspaceShell'));

/** Fetches every signed-in group; resolves once all are in. */
export function loadSignedInScreens(): Promise<unknown> {
  return Promise.all([shell(), loadPageScreens()]);
}

/**
 * Asks for the groups of the start: signed in, every signed-in group, signed out, the sign-in
 * screen's. Resolves once the first screen's group is in, or could not be fetched (its screen then
 * says so, and comes once the network is back).
 */
export function loadFirstScreen(signedIn: boolean): Promise<void> {
  if (!signedIn) return signedOut.settled();
  void loadSignedInScreens();
  return shell.settled();
}

const idle = (run: () => void): (() => void) => {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(run, { timeout: 5_000 });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(run, 1_000);
  return () => window.clearTimeout(id);
};

/** Fetches every signed-in group once the page is idle (after a sign-in); gives back the cancel. */
export function prefetchSignedInScreens(): () => void {
  return idle(() => void loadSignedInScreens());
}

export const SignIn = screen(signedOut, (m) => m.SignIn, { fullFrame: true });
export const Register = screen(signedOut, (m) => m.Register, { fullFrame: true });
export const WorkspaceShell = screen(shell, (m) => m.WorkspaceShell, { fullFrame: true, loading: createElement(ShellSkeleton) });
