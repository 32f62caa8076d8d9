// Every request the signed-out screens make: sign-in, registration and the lists it offers, and
// whether Google sign-in is set up. None carries a session token.
import { apiRequest, apiWrite } from '../core/api';
import { tokenFrom } from '../core/session';
import { loadPublicList } from './publicLists';

// ---- Sign-in ----

interface TicketAnswer {
  ticket?: unknown;
}

/** Asks for a one-time ticket with the identifier and password as typed, then exchanges it for a token. */
export async function signInWithPassword(identifier: string, password: string): Promise<string> {
  const answer = await apiRequest<TicketAnswer | undefined>('/api/auth/portal-login-ticket', {
    method: 'POST',
    body: { identifier, password },
  });
  const ticket = answer?.ticket;
  // An answer without a ticket or token is a failure without a sentence: the screen's own one is shown.
  if (typeof ticket !== 'string' || ticket === '') throw new Error('');
  const exchanged = await apiRequest('/api/auth/portal-login-ticket/exchange', { method: 'POST', body: { ticket } });
  const token = tokenFrom(exchanged);
  if (!token) throw new Error('');
  return token;
}

export async function signInWithGoogle(credential: string): Promise<string> {
  const answer = await apiRequest('/api/auth/google', { method: 'POST', body: { idToken: credential, portal: true } });
  const token = tokenFrom(answer);
  if (!token) throw new Error('');
  return token;
}

export interface GoogleSignInConfig {
  enabled?: unknown;
  clientId?: unknown;
}

export function loadGoogleSignInConfig(): Promise<GoogleSignInConfig | undefined> {
  return apiRequest<GoogleSignInConfig | undefined>('/api/auth/google/config');
}

// ---- Registration ----

export type AccountType = 'DOCTOR' | 'SECRETARY';

export interface Specialty {
  id: string | number;
  name: string;
}

export interface DoctorChoice {
  id: string | number;
  name: string;
  specialty: string;
}

export interface RegistrationForm {
  accountType: AccountType;
  name: string;
  email: string;
  phone: string;
  password: string;
  specialtyId: string;
  experience: string;
  consultationFee: string;
  requestedDoctorId: string;
}

/** The endpoint and body for the chosen account type; only that type's own fields are sent. */
export function registrationRequest(form: RegistrationForm): { path: string; body: Record<string, unknown> } {
  const account = { name: form.name, email: form.email, phone: form.phone, password: form.password };
  if (form.accountType === 'SECRETARY') {
    return {
      path: '/api/auth/register/secretary',
      body: { ...account, requestedDoctorId: String(form.requestedDoctorId) },
    };
  }
  return {
    path: '/api/auth/register/doctor',
    body: {
      ...account,
      specialtyId: Number(form.specialtyId),
      experience: Number(form.experience),
      consultationFee: Number(form.consultationFee),
    },
  };
}

/** Registers the account; it does not sign anyone in. */
export async function registerAccount(form: RegistrationForm): Promise<void> {
  const { path, body } = registrationRequest(form);
  // Only the status tells whether the account was created; the answer's body is not read.
  await apiWrite(path, { method: 'POST', body });
}

export function loadSpecialties(): Promise<Specialty[]> {
  return loadPublicList<Specialty>('/api/specialties');
}

export function loadDoctorChoices(): Promise<DoctorChoice[]> {
  return loadPublicList<DoctorChoice>('/api/doctors');
}
