import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OUTBOX_STORAGE_KEY } from '../core/offline/outbox';
import { PortalApp } from './PortalApp';
import { signInTexts } from '../auth/SignIn';
import { OFFLINE_CACHE_STORAGE_KEY, TOKEN_STORAGE_KEY } from '../core/session';
import { SET_ASIDE_STORAGE_KEY, readSetAside } from '../core/offline/setAside';

vi.mock('./shell/WorkspaceShell', () => ({
  WorkspaceShell: (props: { token: string; setToken: (token: string) => void }) => (
    <button type="button" onClick={() => props.setToken('')}>
      {`workspace for ${props.token}`}
    </button>
  ),
}));

function start(hash: string, client = new QueryClient()) {
  window.history.replaceState(null, '', `/${hash}`);
  render(
    <QueryClientProvider client={client}>
      <PortalApp />
    </QueryClientProvider>,
  );
  return client;
}

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ enabled: false }))));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('top-level routes', () => {
  it.each([
    ['#/dashboard', '#/login'],
    ['#/dashboard/appointments', '#/login'],
    ['#/nowhere', '#/login'],
    ['', '#/login'],
  ])('without a session, %s leads to sign-in', async (hash, landed) => {
    start(hash);
    await screen.findByText(signInTexts.heading);
    expect(window.location.hash).toBe(landed);
  });

  it.each([
    ['#/login', '#/dashboard'],
    ['#/register', '#/dashboard'],
    ['#/nowhere', '#/dashboard'],
    ['#/dashboard/chats', '#/dashboard/chats'],
  ])('with a session, %s leads to %s', async (hash, landed) => {
    localStorage.setItem(TOKEN_STORAGE_KEY, 'tok');
    start(hash);
    await screen.findByText('workspace for tok');
    expect(window.location.hash).toBe(landed);
  });
});

describe('session clean-up', () => {
  it('removes an Outbox and an offline cache left from an earlier session at a start without a token', async () => {
    localStorage.setItem(OUTBOX_STORAGE_KEY, '[{"id":"x"}]');
    localStorage.setItem(OFFLINE_CACHE_STORAGE_KEY, '{"buster":"","timestamp":1}');
    start('#/login');
    await screen.findByText(signInTexts.heading);
    expect(localStorage.getItem(OUTBOX_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(OFFLINE_CACHE_STORAGE_KEY)).toBeNull();
  });

  it('keeps work set aside for its account at a start without a token, and names it on the sign-in screen', async () => {
    // The session was ended on the service and the page (or the program) started again before
    // anyone signed in: the work still waits for its account.
    const entry = { id: 'status-1-1-a', type: 'staff.appointment.status', createdAt: '2026-01-01T00:00:00.000Z' };
    localStorage.setItem(SET_ASIDE_STORAGE_KEY, JSON.stringify({ account: 'u1', accountName: 'سارة', entries: [entry] }));
    start('#/login');
    await screen.findByText(signInTexts.heading);
    await screen.findByText(/بانتظار حساب سارة/);
    expect(readSetAside()?.entries).toEqual([entry]);
  });

  it('signing out from the workspace clears everything and shows sign-in', async () => {
    localStorage.setItem(TOKEN_STORAGE_KEY, 'tok');
    localStorage.setItem(OUTBOX_STORAGE_KEY, '[]');
    const client = new QueryClient();
    client.setQueryData(['workspace'], { any: 1 });
    start('#/dashboard', client);
    const signOut = await screen.findByText('workspace for tok');
    act(() => signOut.click());
    await screen.findByText(signInTexts.heading);
    expect(window.location.hash).toBe('#/login');
    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(OUTBOX_STORAGE_KEY)).toBeNull();
    expect(client.getQueryData(['workspace'])).toBeUndefined();
  });
});
