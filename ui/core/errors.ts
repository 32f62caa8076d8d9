// Turns a refused API request into the Arabic sentence that the user reads.
import { failureMessage } from './failures';

/** Server `error` strings, matched whole and with exact case, and the sentence each one shows. */
export const serverWording: ReadonlyArray<readonly [string, string]> = [
  ['Authentication required', 'سجّل الدخول أولاً للمتابعة.'],
  ['Invalid token', 'انتهت صلاحية الجلسة. سجّل الدخول مرة أخرى.'],
  ['Invalid or expired token', 'انتهت صلاحية الجلسة. سجّل الدخول مرة أخرى.'],
  ['Account disabled', 'تم تعطيل هذا الحساب. تواصل مع الدعم.'],
  ['Google sign-in is not configured', 'تسجيل الدخول بواسطة Google غير مهيأ بعد.'],
  ['Invalid Google ID token', 'تعذر التحقق من حساب Google. حاول مرة أخرى.'],
  ['Google account email is not verified', 'يجب تأكيد بريد حساب Google أولاً.'],
  ['Google account is already linked', 'حساب Google مرتبط بحساب آخر.'],
  ['Email is linked to another Google account', 'البريد مرتبط بحساب Google آخر.'],
  ['Invalid request', 'تأكد من البيانات المدخلة ثم حاول مرة أخرى.'],
  ['Doctor not found', 'تعذر العثور على الطبيب.'],
  ['Clinic not found', 'تعذر العثور على العيادة.'],
  ['Specialty not found', 'التخصص المحدد غير موجود.'],
  ['Shift not found', 'الوردية المحددة غير موجودة.'],
  ['Shift clinic not found', 'العيادة المرتبطة بالوردية غير موجودة.'],
  ['Shift days must be valid week days', 'اختر أيام عمل صحيحة من أيام الأسبوع.'],
  ['Shift start time must be before end time', 'وقت بداية الوردية يجب أن يكون قبل وقت النهاية.'],
  ['This appointment slot is already booked', 'هذا الوقت محجوز مسبقاً. اختر وقتاً آخر.'],
  ['Too many active appointments at this clinic', 'لدى هذا المريض عدة مواعيد نشطة في هذه العيادة. ألغِ موعداً قديماً أو اختر عيادة أخرى.'],
  ['Appointment not found', 'تعذر العثور على الموعد.'],
  ['Appointment access denied', 'لا تملك صلاحية الوصول إلى هذا الموعد.'],
  ['Only doctors and secretaries can add walk-ins', 'إضافة زائر متاحة للطبيب أو السكرتيرة فقط.'],
  ['Only doctors and secretaries can use the portal', 'بوابة العمل متاحة للطبيب أو السكرتيرة فقط.'],
  ['No linked doctor profile found', 'لا يوجد ملف طبيب مرتبط بهذا الحساب.'],
  ['Only doctors can update this profile', 'تعديل هذا الملف متاح للطبيب فقط.'],
  ['Only doctors can update shifts', 'إدارة الجدول الأسبوعي متاحة من حساب الطبيب فقط.'],
  ['Only doctors can manage secretaries', 'إدارة السكرتيرات متاحة للطبيب فقط.'],
  ['This profile value is already in use', 'هذه البيانات مستخدمة في حساب آخر.'],
  ['A clinic with appointments cannot be removed', 'لا يمكن حذف عيادة لديها مواعيد مسجلة.'],
  ['Too many requests. Please try again later.', 'تم إرسال طلبات كثيرة. انتظر قليلاً ثم حاول مرة أخرى.'],
];

/** The sentence for a status when the server's string is not one of the above. */
export const statusWording: ReadonlyArray<readonly [number, string]> = [
  [400, 'تأكد من البيانات المدخلة ثم حاول مرة أخرى.'],
  [401, 'سجّل الدخول أولاً للمتابعة.'],
  [403, 'لا تملك صلاحية تنفيذ هذه العملية.'],
  [404, 'تعذر العثور على البيانات المطلوبة.'],
  [409, 'يوجد تعارض في البيانات. حدّث الصفحة أو اختر قيمة أخرى.'],
  [429, 'تم إرسال طلبات كثيرة. انتظر قليلاً ثم حاول مرة أخرى.'],
];

export const SERVER_FAILURE_SENTENCE = 'حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.';
export const DEFAULT_FAILURE_SENTENCE = 'تعذر إكمال الطلب. حاول مرة أخرى.';

const serverSentences = new Map(serverWording);
const statusSentences = new Map(statusWording);

export function errorMessageFor(serverText: string | null | undefined, status: number): string {
  if (serverText) {
    const known = serverSentences.get(serverText);
    if (known !== undefined) return known;
  }
  const forStatus = statusSentences.get(status);
  if (forStatus !== undefined) return forStatus;
  if (status >= 500) return SERVER_FAILURE_SENTENCE;
  if (serverText) return serverText;
  return DEFAULT_FAILURE_SENTENCE;
}

/** The `error` text of a failed response's body; none when the body is empty, not JSON or has no text `error`. */
export async function readServerText(response: Response): Promise<string | undefined> {
  try {
    const body: unknown = await response.json();
    if (body && typeof body === 'object' && typeof (body as { error?: unknown }).error === 'string') {
      return (body as { error: string }).error;
    }
  } catch {
    // An unreadable body carries no text.
  }
  return undefined;
}

/** Reads a failed response's body and words it; a body without a text `error` is worded by its status. */
export async function readErrorMessage(response: Response): Promise<string> {
  return errorMessageFor(await readServerText(response), response.status);
}

// The wordings web engines give to a request that got no response at all.
const NETWORK_FAILURE_PATTERN = /Failed to fetch|NetworkError|Load failed|Network request failed/i;

// The service never answers these itself: they come from a gateway or proxy on the way, which may
// have passed the request on (and the service stored it) before it failed. Like a request without a
// response, the outcome is unknown; the service's own refusals always carry their `error` text.
const GATEWAY_STATUSES = new Set([502, 503, 504]);

function isGatewayFailure(failure: unknown): boolean {
  if (typeof failure !== 'object' || failure === null) return false;
  const { status, serverText } = failure as { status?: unknown; serverText?: unknown };
  return typeof status === 'number' && GATEWAY_STATUSES.has(status) && !serverText;
}

/**
 * True while the web view reports offline, or when the failure is a request whose outcome is unknown:
 * one that got no response, or a gateway's 502/503/504 in place of the service's answer. Such work is
 * queued and sent again later with the same request id, never re-entered as new work.
 */
export function isNetworkFailure(failure: unknown): boolean {
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return true;
  return NETWORK_FAILURE_PATTERN.test(failureMessage(failure)) || isGatewayFailure(failure);
}
