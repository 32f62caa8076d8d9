// The clinic list as the clinics page writes it back: always the whole list, each clinic a full
// record, so coordinates and members this client does not know survive an edit.
import { sameId, type Clinic } from '../core/records';

export interface ClinicForm {
  name: string;
  governorate: string;
  address: string;
  phone: string;
}

/** What the save sends for each clinic: a Workspace clinic as it is, or a new one without an id. */
export type ClinicRecord = Clinic | ClinicForm;

/** In this order; value and label are the same text. */
export const GOVERNORATES = [
  'دمشق',
  'ريف دمشق',
  'حلب',
  'حمص',
  'حماة',
  'اللاذقية',
  'طرطوس',
  'إدلب',
  'دير الزور',
  'الرقة',
  'الحسكة',
  'درعا',
  'السويداء',
  'القنيطرة',
] as const;

const text = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

export function clinicFormFrom(clinic: Clinic | null): ClinicForm {
  return {
    name: text(clinic?.name),
    governorate: text(clinic?.governorate),
    address: text(clinic?.address),
    phone: text(clinic?.phone),
  };
}

/**
 * The list after saving the editor: an edited clinic keeps every other member and its place; a
 * new clinic (no id yet) goes to the end. Values are sent as typed.
 */
export function clinicsAfterSave(current: Clinic[], edited: Clinic | null, form: ClinicForm): ClinicRecord[] {
  if (!edited) return [...current, { ...form }];
  return current.map((clinic) => (sameId(clinic.id, edited.id) ? { ...edited, ...form } : clinic));
}

export function clinicsAfterDelete(current: Clinic[], removed: Clinic): Clinic[] {
  return current.filter((clinic) => !sameId(clinic.id, removed.id));
}
