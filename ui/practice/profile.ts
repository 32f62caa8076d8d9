// The professional profile form: filled from the Workspace's doctor record, held as text, and
// turned into the save body with its numbers and defaults.
import type { DoctorProfile } from '../core/records';

export interface ProfileForm {
  name: string;
  phone: string;
  experience: string;
  gender: string;
  bio: string;
  consultationFee: string;
  feeCurrency: string;
  appointmentDuration: string;
}

/** Exactly what the save sends: the eight profile values, nothing of clinics, templates or e-mail. */
export interface ProfileBody {
  name: string;
  phone: string;
  experience: number;
  gender: string | null;
  bio: string;
  consultationFee: number;
  feeCurrency: string;
  appointmentDuration: number;
}

export const DEFAULT_CURRENCY = 'SYP';
export const DEFAULT_DURATION = 30;

function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function profileFormFrom(doctor: DoctorProfile | undefined): ProfileForm {
  const duration = doctor?.appointmentDuration;
  return {
    name: textOf(doctor?.name),
    phone: textOf(doctor?.phone),
    experience: textOf(doctor?.experience),
    gender: textOf(doctor?.gender),
    bio: textOf(doctor?.bio),
    consultationFee: textOf(doctor?.consultationFee),
    feeCurrency: textOf(doctor?.feeCurrency) || DEFAULT_CURRENCY,
    appointmentDuration: duration === undefined || duration === null || Number(duration) === 0 ? String(DEFAULT_DURATION) : String(duration),
  };
}

/** The limits the service keeps on the profile; the form holds the same. */
export const PROFILE_LIMITS = { nameMax: 120, bioMax: 2000, experienceMax: 80, phoneDigitsMin: 6, phoneDigitsMax: 15 } as const;

/** The service's own sentence for each limit, so a value stopped here reads as one stopped there. */
export const PROFILE_LIMIT_TEXTS = {
  name: 'اسم الطبيب يجب ألا يزيد على 120 حرفاً.',
  phone: 'رقم التواصل يجب أن يتكون من 6 إلى 15 رقماً.',
  experience: 'سنوات الخبرة يجب أن تكون بين 0 و80.',
  bio: 'النبذة يجب ألا تزيد على 2000 حرف.',
} as const;

/** Characters as the service counts them: code points, not UTF-16 units. */
function characterCount(text: string): number {
  return [...text.trim()].length;
}

/** ASCII, Arabic-Indic and Extended Arabic-Indic digits, as the service counts a phone's digits. */
function phoneDigitCount(phone: string): number {
  return phone.match(/[0-9\u0660-\u0669\u06F0-\u06F9]/g)?.length ?? 0;
}

/** The sentence for the first value outside its limit, or empty text when the form may be sent. */
export function profileLimitText(form: ProfileForm): string {
  const body = profileBody(form);
  if (characterCount(body.name) > PROFILE_LIMITS.nameMax) return PROFILE_LIMIT_TEXTS.name;
  const digits = phoneDigitCount(body.phone);
  if (digits < PROFILE_LIMITS.phoneDigitsMin || digits > PROFILE_LIMITS.phoneDigitsMax) return PROFILE_LIMIT_TEXTS.phone;
  if (body.experience < 0 || body.experience > PROFILE_LIMITS.experienceMax) return PROFILE_LIMIT_TEXTS.experience;
  if (characterCount(body.bio) > PROFILE_LIMITS.bioMax) return PROFILE_LIMIT_TEXTS.bio;
  return '';
}

function numberOr(text: string, fallback: number): number {
  if (text.trim() === '') return fallback;
  const value = Number(text);
  return Number.isFinite(value) ? value : fallback;
}

export function profileBody(form: ProfileForm): ProfileBody {
  return {
    name: form.name.trim(),
    phone: form.phone.trim(),
    experience: numberOr(form.experience, 0),
    gender: form.gender === '' ? null : form.gender,
    bio: form.bio.trim(),
    consultationFee: numberOr(form.consultationFee, 0),
    feeCurrency: form.feeCurrency,
    appointmentDuration: numberOr(form.appointmentDuration, DEFAULT_DURATION),
  };
}
