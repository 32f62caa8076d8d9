// Weekly templates as the schedule page edits them: the week's days, the quick times, the checks
// before a save, the secretaries a template keeps, and the whole list that each change sends.
import { idText, sameId, type Clinic, type Identifier, type Shift, type ShiftSecretary } from '../core/records';
import type { StaffEntry } from './staff';

/** Sunday first; the names themselves are the stored day values. */
export const WEEK_DAYS = ['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'] as const;

export const TIME_PRESETS = [
  { label: 'صباحاً', start: '09:00', end: '13:00' },
  { label: 'مساءً', start: '16:00', end: '20:00' },
  { label: 'دوام كامل', start: '09:00', end: '17:00' },
] as const;

export const DEFAULT_START = '09:00';
export const DEFAULT_END = '17:00';
export const UNNAMED_SECRETARY = 'سكرتيرة';

export const checkTexts = {
  noDays: 'اختر يوم عمل واحد على الأقل.',
  badTimes: 'اختر وقت بداية ونهاية صحيحين. وقت البداية يجب أن يكون قبل النهاية.',
};

/** Switching a day off removes it; switching it on appends it, so days keep the order they were chosen in. */
export function toggleDay(days: string[], day: string): string[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day];
}

/** The refusal of the client's own checks, or null when the template may be sent. */
export function templateCheck(days: string[], startTime: string, endTime: string): string | null {
  if (days.length === 0) return checkTexts.noDays;
  // HH:MM on the 24-hour clock compares correctly as text.
  if (!startTime || !endTime || startTime >= endTime) return checkTexts.badTimes;
  return null;
}

function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

/** The same person by phone when the template's secretary has one, else by name when it has one. */
function sameSecretary(entry: { name?: unknown; phone?: unknown }, secretary: ShiftSecretary): boolean {
  const phone = textOf(secretary.phone);
  const name = textOf(secretary.name);
  return (phone !== '' && textOf(entry.phone) === phone) || (name !== '' && textOf(entry.name) === name);
}

/**
 * The ids ticked when the editor opens on a template: each of its secretaries is looked up in the
 * secretary list by phone first, then by name; one that is not found keeps its own id.
 */
export function initialSecretaryChoice(templateSecretaries: ShiftSecretary[], list: StaffEntry[]): Set<string> {
  const chosen = new Set<string>();
  for (const secretary of templateSecretaries) {
    const phone = textOf(secretary.phone);
    const name = textOf(secretary.name);
    const match =
      (phone !== '' ? list.find((entry) => textOf(entry.phone) === phone) : undefined) ??
      (name !== '' ? list.find((entry) => textOf(entry.name) === name) : undefined);
    chosen.add(match ? match.id : idText(secretary.id));
  }
  return chosen;
}

/**
 * The template's secretaries after the editor: the chosen entries of the secretary list in list
 * order, then the template's own chosen secretaries that none of those stands for (a secretary
 * who has left the list stays on the template).
 */
export function templateSecretaries(
  list: StaffEntry[],
  chosen: ReadonlySet<string>,
  previous: ShiftSecretary[],
): ShiftSecretary[] {
  const fromList: ShiftSecretary[] = list
    .filter((entry) => chosen.has(entry.id))
    .map((entry) => ({ id: entry.id, name: textOf(entry.name) || UNNAMED_SECRETARY, phone: textOf(entry.phone) }));
  const kept = previous.filter(
    (secretary) => chosen.has(idText(secretary.id)) && !fromList.some((entry) => sameSecretary(entry, secretary)),
  );
  return [...fromList, ...kept];
}

/** A client id for a template the service has not stored yet: "pending-shift-<ms>-<6 base-36>". */
export function makePendingShiftId(now = Date.now(), random = Math.random): string {
  let suffix = '';
  while (suffix.length < 6) suffix += random().toString(36).slice(2);
  return `pending-shift-${now}-${suffix.slice(0, 6)}`;
}

export interface TemplateFields {
  clinicId: Identifier;
  days: string[];
  startTime: string;
  endTime: string;
  secretaries: ShiftSecretary[];
}

/** An edited template keeps its id and every other member; a new one gets a client id. */
export function buildTemplate(edited: Shift | null, fields: TemplateFields): Shift {
  return edited ? { ...edited, ...fields } : { id: makePendingShiftId(), ...fields };
}

/** The list a save sends: the edited template replaced in place, or the new one at the end. */
export function shiftsAfterSave(shown: Shift[], edited: Shift | null, template: Shift): Shift[] {
  if (!edited) return [...shown, template];
  return shown.map((shift) => (sameId(shift.id, edited.id) ? template : shift));
}

export function shiftsAfterDelete(shown: Shift[], removed: Shift): Shift[] {
  return shown.filter((shift) => !sameId(shift.id, removed.id));
}

export function clinicNameOf(clinics: Clinic[], clinicId: Identifier | undefined): string | undefined {
  return clinics.find((clinic) => sameId(clinic.id, clinicId))?.name;
}
