import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACCEPTED_SHIFTS_STORAGE_KEY } from './offline/acceptedShifts';
import { OUTBOX_STORAGE_KEY } from './offline/outbox';
import {
  applySessionToken,
  consumePortalTicket,
  OFFLINE_CACHE_STORAGE_KEY,
  readStoredToken,
  TOKEN_STORAGE_KEY,
} from './session';

function jsonResponse(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('consumePortalTicket', () => {
  it.each([
    ['keeps the other parameter', '#/login?portalTicket=T1&lang=ar', '#/login?lang=ar'],
    ['leaves the bare route when the ticket was the only parameter', '#/login?portalTicket=T1', '#/login'],
    ['drops everything after a second question mark', '#/dashboard?portalTicket=T1?next=1', '#/dashboard'],
    ['finds the ticket after other parameters', '#/login?a=1&portalTicket=T1&b=2', '#/login?a=1&b=2'],
  ])('%s', async (_case, hash, rewritten) => {
    window.history.replaceState(null, '', `/portal/index.html?from=app${hash}`);
    let hashWhenSent = '';
    const fetchStub = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => {
      hashWhenSent = window.location.hash;
      return jsonResponse({ token: 'session-1' });
    });
    vi.stubGlobal('fetch', fetchStub);

    await consumePortalTicket();

    expect(hashWhenSent).toBe(rewritten);
    expect(window.location.pathname).toBe('/portal/index.html');
    expect(window.location.search).toBe('?from=app');
    const [path, init] = fetchStub.mock.calls[0];
    expect(path).toBe('/api/auth/portal-login-ticket/exchange');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init?.body))).toEqual({ ticket: 'T1' });
    expect(readStoredToken()).toBe('session-1');
  });

  it.each([
    ['a hash without parameters', '#/login'],
    ['parameters without a ticket', '#/login?lang=ar'],
    ['an empty ticket', '#/login?portalTicket='],
    ['no hash at all', ''],
  ])('leaves %s untouched and sends nothing', async (_case, hash) => {
    window.history.replaceState(null, '', `/${hash}`);
    const fetchStub = vi.fn();
    vi.stubGlobal('fetch', fetchStub);
    await consumePortalTicket();
    expect(window.location.hash).toBe(hash);
    expect(fetchStub).not.toHaveBeenCalled();
  });

  it.each([
    ['a success without a token', jsonResponse({ ok: true })],
    ['a success whose token is not text', jsonResponse({ token: 42 })],
    ['an empty success', new Response(null, { status: 204 })],
  ])('stores nothing for %s and keeps the earlier token', async (_case, response) => {
    localStorage.setItem(TOKEN_STORAGE_KEY, 'earlier');
    window.history.replaceState(null, '', '/#/login?portalTicket=T1');
    vi.stubGlobal('fetch', vi.fn(async () => response));
    await consumePortalTicket();
    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBe('earlier');
  });

  it('fails on a refused ticket, with the ticket already gone from the address', async () => {
    window.history.replaceState(null, '', '/#/login?portalTicket=T1');
    vi.stubGlobal('fetch', vi.fn(async () => jsonResponse({ error: 'Invalid request' }, 400)));
    await expect(consumePortalTicket()).rejects.toMatchObject({ status: 400 });
    expect(window.location.hash).toBe('#/login');
    expect(readStoredToken()).toBe('');
  });
});

describe('sign-out clean-up', () => {
  function clientWithData() {
    const client = new QueryClient();
    client.setQueryData(['workspace'], { staff: { name: 'Dr' } });
    return client;
  }

  it('removes the token, the offline cache, the Outbox, the last accepted template list and the cached reads on an empty token', () => {
    localStorage.setItem(TOKEN_STORAGE_KEY, 'old');
    localStorage.setItem(OFFLINE_CACHE_STORAGE_KEY, '{"buster":""}');
    localStorage.setItem(OUTBOX_STORAGE_KEY, '[]');
    localStorage.setItem(ACCEPTED_SHIFTS_STORAGE_KEY, '{"shifts":[],"acceptedAt":1}');
    localStorage.setItem('unrelated', 'kept');
    const client = clientWithData();

    applySessionToken('', client);

    expect(localStorage.getItem(TOKEN_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(OFFLINE_CACHE_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(OUTBOX_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem(ACCEPTED_SHIFTS_STORAGE_KEY)).toBeNull();
    expect(localStorage.getItem('unrelated')).toBe('kept');
    expect(client.getQueryData(['workspace'])).toBeUndefined();
  });

  it('stores a new token and touches nothing else', () => {
    localStorage.setItem(OUTBOX_STORAGE_KEY, '[]');
    const client = clientWithData();
    applySessionToken('fresh', client);
    expect(readStoredToken()).toBe('fresh');
    expect(localStorage.getItem(OUTBOX_STORAGE_KEY)).toBe('[]');
    expect(client.getQueryData(['workspace'])).toBeDefined();
  });
});
