// The session token's place in local storage, and what signing out removes with it.
import type { QueryClient } from '@tanstack/react-query';
import { ACCEPTED_SHIFTS_STORAGE_KEY } from './offline/acceptedShifts';
import { clearOutbox } from './offline/outbox';
import { clearSetAside } from './offline/setAside';
import { apiRequest } from './api';

export const TOKEN_STORAGE_KEY = 'kelvora.portal.token';
export const OFFLINE_CACHE_STORAGE_KEY = 'KELVORA_PORTAL_OFFLINE_CACHE';

export function readStoredToken(): string {
  try {
    return window.localStorage.getItem(TOKEN_STORAGE_KEY) ?? '';
  } catch {
    return '';
  }
}

function storeToken(token: string): void {
  try {
    window.localStorage.setItem(TOKEN_STORAGE_KEY, token);
  } catch (error) {
    // The session still works for this run; it only will not survive a restart.
    console.error('The session token could not be stored', error);
  }
}

function removeStored(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Storage that cannot be reached holds nothing to remove.
  }
}

/**
 * Keeps local storage in step with the session token. A non-empty token is stored; empty text is
 * sign-out, which also removes the offline cache, the Outbox and everything in the query cache, so
 * that nothing of one user's work is left for the next. Work set aside for its account when the
 * service ended the session is kept only for that sign-out (`keepSetAside`).
 */
export function applySessionToken(token: string, queryClient: QueryClient, keepSetAside = false): void {
  if (token) {
    storeToken(token);
    return;
  }
  removeStored(TOKEN_STORAGE_KEY);
  removeStored(OFFLINE_CACHE_STORAGE_KEY);
  removeStored(ACCEPTED_SHIFTS_STORAGE_KEY);
  clearOutbox();
  if (!keepSetAside) clearSetAside();
  queryClient.clear();
}

/** A token from an answer, or empty text when the answer carries none. */
export function tokenFrom(answer: unknown): string {
  if (answer && typeof answer === 'object') {
    const token = (answer as { token?: unknown }).token;
    if (typeof token === 'string') return token;
  }
  return '';
}

/**
 * Exchanges a one-time login ticket carried in the URL hash (#/route?portalTicket=…) for a session
 * token. The ticket leaves the address before the request is sent, whatever the outcome.
 */
export async function consumePortalTicket(): Promise<void> {
  const parts = window.location.hash.split('?');
  if (parts.length < 2) return;
  const params = new URLSearchParams(parts[1]);
  const ticket = params.get('portalTicket');
  if (!ticket) return;

  params.delete('portalTicket');
  const remaining = params.toString();
  const hash = remaining ? `${parts[0]}?${remaining}` : parts[0];
  window.history.replaceState(window.history.state, '', `${window.location.pathname}${window.location.search}${hash}`);

  const answer = await apiRequest('/api/auth/portal-login-ticket/exchange', { method: 'POST', body: { ticket } });
  const token = tokenFrom(answer);
  if (token) storeToken(token);
}
