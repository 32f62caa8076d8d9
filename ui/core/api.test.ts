import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiRequest, pathSegment, sessionWrite } from './api';
import { isNetworkFailure } from './errors';

function stubFetch(response: Response | Error) {
  const stub = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => {
    if (response instanceof Error) throw response;
    return response;
  });
  vi.stubGlobal('fetch', stub);
  return stub;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('apiRequest', () => {
  it('sends the bearer token and a JSON body with its content type', async () => {
    const stub = stubFetch(new Response(JSON.stringify({ data: { id: 7 } }), { status: 201 }));
    const answer = await apiRequest('/api/appointments/walk-in', { method: 'POST', token: 'tok', body: { name: 'سارة' } });
    expect(answer).toEqual({ data: { id: 7 } });
    const [path, init] = stub.mock.calls[0];
    expect(path).toBe('/api/appointments/walk-in');
    expect(init).toMatchObject({
      method: 'POST',
      headers: { Authorization: 'Bearer tok', 'Content-Type': 'application/json' },
      body: '{"name":"سارة"}',
    });
  });

  it('sends neither body nor content type nor authorization when none is given', async () => {
    const stub = stubFetch(new Response(''));
    await expect(apiRequest('/api/specialties?page=1&limit=100', { token: '' })).resolves.toBeUndefined();
    const init = stub.mock.calls[0][1];
    expect(init?.method).toBe('GET');
    expect(init?.headers).toEqual({});
    expect(init?.body).toBeUndefined();
  });

  it('turns a refusal into the Arabic sentence and keeps the status', async () => {
    stubFetch(new Response(JSON.stringify({ error: 'This appointment slot is already booked' }), { status: 409 }));
    const failure = await apiRequest('/api/appointments/walk-in', { method: 'POST', body: {} }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({
      status: 409,
      message: 'هذا الوقت محجوز مسبقاً. اختر وقتاً آخر.',
      serverText: 'This appointment slot is already booked',
    });
  });

  it('keeps no server text for a refusal whose body cannot be read', async () => {
    stubFetch(new Response('<html>Bad gateway</html>', { status: 502 }));
    const failure = await apiRequest('/api/profile/doctor', { method: 'PATCH', body: {} }).catch((e: unknown) => e);
    expect(failure).toMatchObject({ status: 502, serverText: undefined, message: 'حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.' });
  });

  it('lets a request without response fail with the engine error, which reads as a network failure', async () => {
    stubFetch(new TypeError('Failed to fetch'));
    const failure = await apiRequest('/api/portal/workspace', { token: 'tok' }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TypeError);
    expect(isNetworkFailure(failure)).toBe(true);
  });

  it('fails with the default sentence on a success body that is not JSON', async () => {
    stubFetch(new Response('<html></html>', { status: 200 }));
    await expect(apiRequest('/api/chats')).rejects.toMatchObject({ message: 'تعذر إكمال الطلب. حاول مرة أخرى.' });
  });
});

describe('sessionWrite', () => {
  it.each([
    ['an empty answer', new Response('', { status: 200 })],
    ['a success body that is not JSON', new Response('<html></html>', { status: 200 })],
  ])('accepts %s', async (_case, response) => {
    stubFetch(response);
    await expect(sessionWrite('/api/profile/doctor', { method: 'PATCH', body: { shifts: [] } })).resolves.toBeUndefined();
  });

  it('fails on a refusal with the worded sentence', async () => {
    stubFetch(new Response(JSON.stringify({ error: 'A clinic with appointments cannot be removed' }), { status: 409 }));
    await expect(sessionWrite('/api/profile/doctor', { method: 'PATCH', body: { clinics: [] } })).rejects.toMatchObject({
      status: 409,
      message: 'لا يمكن حذف عيادة لديها مواعيد مسجلة.',
    });
  });
});

describe('pathSegment', () => {
  it.each([
    [42, '42'],
    ['abc-1', 'abc-1'],
    ['a/b?c#d', 'a%2Fb%3Fc%23d'],
    ['../admin', '..%2Fadmin'],
    ['مرحبا', '%D9%85%D8%B1%D8%AD%D8%A8%D8%A7'],
  ])('encodes %s as one segment', (value, expected) => {
    expect(pathSegment(value)).toBe(expected);
  });
});
