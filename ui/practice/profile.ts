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
