// Desktop mode: inside the desktop host the page's origin is the host's private scheme, so API paths
// must be sent to the API origin; in a browser served by the service they stay relative.
import { settings } from './settings';

/** True when the page runs inside the desktop host (its command bridge or its public alias is present). */
export function isDesktopHost(win: Window = window): boolean {
  return Boolean(win.__KELVORA_INTERNALS__ || win.__KELVORA__);
}

/**
 * Builds the replacement of the page's fetch: text beginning with /api goes to the API origin followed
 * by that text; any other first argument, and the options always, pass on unchanged.
 */
export function createRouteApiRequests(pageFetch: typeof fetch, apiOrigin: string): typeof fetch {
  return function routeApiRequests(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    if (typeof input === 'string' && input.startsWith('/api')) return pageFetch(`${apiOrigin}${input}`, init);
    return pageFetch(input, init);
  };
}

/** Replaces the page's fetch in desktop mode, before the first request; it stays for the page's life. */
export function installApiRouting(win: Window = window, apiOrigin: string = settings.apiOrigin): boolean {
  if (!isDesktopHost(win)) return false;
  win.fetch = createRouteApiRequests(win.fetch.bind(win), apiOrigin);
  return true;
}
