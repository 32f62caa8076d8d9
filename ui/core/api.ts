// The one way screens talk to the service: relative /api paths (routed to the API origin inside the
// desktop host), JSON in and out, and refusals turned into the sentence the user reads.
import { DEFAULT_FAILURE_SENTENCE, errorMessageFor, readServerText } from './errors';
import { currentSessionToken } from './sessionToken';

/**
 * A refused request. `message` is the Arabic sentence to show; `status` the HTTP status;
 * `serverText` the service's own `error` text, for the few screens that show it unchanged.
 */
export class ApiError extends Error {
  readonly status: number;
  readonly serverText: string | undefined;

  constructor(message: string, status: number, options?: { cause?: unknown; serverText?: string }) {
    super(message, options);
    this.name = 'ApiError';
    this.status = status;
    this.serverText = options?.serverText;
  }
}

export interface ApiRequestInit {
  method?: string;
  /** The session token; no Authorization header is sent when it is empty or absent. */
  token?: string;
  /** Sent as JSON; no body and no Content-Type when absent. */
  body?: unknown;
  /** The Accept header; none is sent when absent. */
  accept?: string;
  signal?: AbortSignal;
}

/** Sends one API request; a non-2xx answer throws ApiError, a request without a response the engine's error. */
async function send(path: string, init: ApiRequestInit): Promise<Response> {
  const headers: Record<string, string> = {};
  if (init.token) headers.Authorization = `Bearer ${init.token}`;
  if (init.accept) headers.Accept = init.accept;
  const request: RequestInit = { method: init.method ?? 'GET', headers };
  if (init.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    request.body = JSON.stringify(init.body);
  }
  if (init.signal) request.signal = init.signal;

  // Looked up on every call: inside the desktop host the page's fetch is replaced at start.
  const response = await fetch(path, request);
  if (!response.ok) {
    const serverText = await readServerText(response);
    throw new ApiError(errorMessageFor(serverText, response.status), response.status, { serverText });
  }
  return response;
}

/**
 * Sends one API request and gives back the parsed JSON answer, or undefined for an empty body.
 * A non-2xx answer throws ApiError; a request that got no response rethrows the engine's own error,
 * so that isNetworkFailure can recognise it.
 */
export async function apiRequest<T = unknown>(path: string, init: ApiRequestInit = {}): Promise<T> {
  const response = await send(path, init);
  const text = await response.text();
  if (text === '') return undefined as T;
  try {
    return JSON.parse(text) as T;
  } catch (cause) {
    throw new ApiError(DEFAULT_FAILURE_SENTENCE, response.status, { cause });
  }
}

/** An answer that is not JSON (a file), on behalf of the signed-in user: the 2xx response itself. */
export function sessionDownload(path: string, init: Omit<ApiRequestInit, 'token'> = {}): Promise<Response> {
  return send(path, { ...init, token: currentSessionToken() });
}

/** An API request on behalf of the signed-in user: the session token held at the moment of the call. */
export function sessionRequest<T = unknown>(path: string, init: Omit<ApiRequestInit, 'token'> = {}): Promise<T> {
  return apiRequest<T>(path, { ...init, token: currentSessionToken() });
}

/**
 * A write whose answer is judged by its status alone: any 2xx answer is accepted, whatever its body.
 * Refusals and requests without response fail as in apiRequest.
 */
export async function apiWrite(path: string, init: ApiRequestInit): Promise<void> {
  await send(path, init);
}

/** apiWrite on behalf of the signed-in user. */
export function sessionWrite(path: string, init: Omit<ApiRequestInit, 'token'>): Promise<void> {
  return apiWrite(path, { ...init, token: currentSessionToken() });
}

/** A value from data placed in a path as exactly one segment. */
export function pathSegment(value: string | number): string {
  return encodeURIComponent(String(value));
}
