import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from './api';
import { errorMessageFor, isNetworkFailure, readErrorMessage, serverWording } from './errors';

const sessionExpired = 'انتهت صلاحية الجلسة. سجّل الدخول مرة أخرى.';
const signInFirst = 'سجّل الدخول أولاً للمتابعة.';
const noPermission = 'لا تملك صلاحية تنفيذ هذه العملية.';
const appointmentDenied = 'لا تملك صلاحية الوصول إلى هذا الموعد.';
const checkInput = 'تأكد من البيانات المدخلة ثم حاول مرة أخرى.';
const notFound = 'تعذر العثور على البيانات المطلوبة.';
const conflict = 'يوجد تعارض في البيانات. حدّث الصفحة أو اختر قيمة أخرى.';
const tooMany = 'تم إرسال طلبات كثيرة. انتظر قليلاً ثم حاول مرة أخرى.';
const serverFault = 'حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.';
const fallback = 'تعذر إكمال الطلب. حاول مرة أخرى.';

describe('errorMessageFor', () => {
  it.each([
    ['a known string beats the status', 'Invalid token', 401, sessionExpired],
    ['a known string on 403', 'Appointment access denied', 403, appointmentDenied],
    ['an unknown string on 403 takes the status wording', 'Nope', 403, noPermission],
    ['the match is case-exact', 'invalid token', 401, signInFirst],
    ['a trailing full stop is not the same string', 'Invalid token.', 409, conflict],
    ['the rate-limit string', 'Too many requests. Please try again later.', 429, tooMany],
    ['429 without a body', undefined, 429, tooMany],
    ['400 without a body', undefined, 400, checkInput],
    ['404 without a body', '', 404, notFound],
    ['an unknown string on 422 is shown as sent', 'Unprocessable thing', 422, 'Unprocessable thing'],
    ['422 without a body', undefined, 422, fallback],
    ['503 with an empty body', '', 503, serverFault],
    ['500 with an unknown string', 'Database exploded', 500, serverFault],
    ['a known string beats a server fault', 'Doctor not found', 502, 'تعذر العثور على الطبيب.'],
    ['a known string on an unlisted status', 'Clinic not found', 418, 'تعذر العثور على العيادة.'],
    ['nothing known at all', null, 0, fallback],
  ])('%s', (_case, serverText, status, expected) => {
    expect(errorMessageFor(serverText, status)).toBe(expected);
  });

  it('words all thirty known server strings, first and last in their places', () => {
    expect(serverWording).toHaveLength(30);
    expect(serverWording[0]).toEqual(['Authentication required', signInFirst]);
    expect(serverWording[29]).toEqual(['Too many requests. Please try again later.', tooMany]);
    for (const [serverText, sentence] of serverWording) expect(errorMessageFor(serverText, 418)).toBe(sentence);
  });
});

describe('readErrorMessage', () => {
  it.each([
    ['a JSON error member', JSON.stringify({ error: 'Account disabled' }), 403, 'تم تعطيل هذا الحساب. تواصل مع الدعم.'],
    ['an empty body', '', 503, serverFault],
    ['a body that is not JSON', '<html>oops</html>', 422, fallback],
    ['an error member that is not text', JSON.stringify({ error: { code: 1 } }), 422, fallback],
  ])('reads %s', async (_case, body, status, expected) => {
    await expect(readErrorMessage(new Response(body, { status }))).resolves.toBe(expected);
  });
});

describe('isNetworkFailure', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    ['Chromium', new TypeError('Failed to fetch'), true],
    ['Firefox', new TypeError('NetworkError when attempting to fetch resource.'), true],
    ['WebKit', new TypeError('Load failed'), true],
    ['other engines, any case', new Error('network request failed'), true],
    ['an Arabic refusal', new Error(checkInput), false],
    ['a failure without a message', {}, false],
    ['no failure object at all', undefined, false],
  ])('online: %s', (_case, failure, expected) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    expect(isNetworkFailure(failure)).toBe(expected);
  });

  // The service itself never answers 502, 503 or 504: such an answer comes from a gateway on the
  // way, which may have passed the request on before it failed, so it is as unknown as no answer.
  it.each([
    ['a gateway 502 without the service\'s text', new ApiError(serverFault, 502), true],
    ['a gateway 503', new ApiError(serverFault, 503), true],
    ['a gateway 504', new ApiError(serverFault, 504), true],
    ['a 502 carrying a service text', new ApiError(serverFault, 502, { serverText: 'Internal error' }), false],
    ['the service\'s own 500', new ApiError(serverFault, 500), false],
    ['a refusal 409', new ApiError(conflict, 409), false],
  ])('online: %s', (_case, failure, expected) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    expect(isNetworkFailure(failure)).toBe(expected);
  });

  it('counts every failure while the web view reports offline', () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    expect(isNetworkFailure(new Error(conflict))).toBe(true);
  });
});
