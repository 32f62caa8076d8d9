import { describe, expect, it, vi } from 'vitest';
import { createRouteApiRequests, installApiRouting, isDesktopHost } from './desktop';

const apiOrigin = 'https://api.example.test';

function routed() {
  const pageFetch = vi.fn(async () => new Response('{}'));
  return { pageFetch, route: createRouteApiRequests(pageFetch as unknown as typeof fetch, apiOrigin) };
}

describe('routeApiRequests', () => {
  it('sends an /api path to the API origin with the options unchanged', async () => {
    const { pageFetch, route } = routed();
    const options = { method: 'POST', body: '{}' };
    await route('/api/portal/workspace', options);
    expect(pageFetch).toHaveBeenCalledWith('https://api.example.test/api/portal/workspace', options);
  });

  it.each([
    ['an absolute address', 'https://elsewhere.test/api/x'],
    ['a relative path outside the API', '/assets/core.js'],
    ['a request object', new Request('https://elsewhere.test/api/x')],
    ['a URL object', new URL('https://elsewhere.test/api/x')],
  ])('passes %s on unchanged', async (_case, input) => {
    const { pageFetch, route } = routed();
    await route(input, undefined);
    expect(pageFetch).toHaveBeenCalledWith(input, undefined);
  });

  it('gives back the page fetch result', async () => {
    const { route } = routed();
    const response = await route('/api/chats');
    await expect(response.json()).resolves.toEqual({});
  });
});

describe('installApiRouting', () => {
  function fakeWindow(extra: Record<string, unknown>) {
    const pageFetch = vi.fn(async () => new Response(''));
    return { win: { fetch: pageFetch, ...extra } as unknown as Window, pageFetch };
  }
  const bridge = { invoke: async () => undefined };

  it.each([
    ['routes API paths when the page has the command bridge', { __KELVORA_INTERNALS__: bridge }, true],
    ['routes API paths when the page has the public bridge alias', { __KELVORA__: bridge }, true],
    ['leaves fetch alone in an ordinary browser', {}, false],
  ])('%s', async (_case, extra, desktop) => {
    const { win, pageFetch } = fakeWindow(extra);
    expect(isDesktopHost(win)).toBe(desktop);
    expect(installApiRouting(win, apiOrigin)).toBe(desktop);
    const options = { method: 'GET' };
    await win.fetch('/api/chats', options);
    expect(pageFetch).toHaveBeenCalledWith(desktop ? `${apiOrigin}/api/chats` : '/api/chats', options);
  });
});
