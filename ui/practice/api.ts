// The practice pages' requests. Profile values and the clinic list are both written through the
// doctor-profile endpoint; each save sends only its own part.
import { sessionWrite } from '../core/api';
import type { ClinicRecord } from './clinics';
import type { ProfileBody } from './profile';

export const DOCTOR_PROFILE_PATH = '/api/profile/doctor';

export function saveProfile(body: ProfileBody): Promise<void> {
  return sessionWrite(DOCTOR_PROFILE_PATH, { method: 'PATCH', body });
}

/** Replaces the doctor's whole clinic list. */
export function saveClinics(clinics: ClinicRecord[]): Promise<void> {
  return sessionWrite(DOCTOR_PROFILE_PATH, { method: 'PATCH', body: { clinics } });
}
