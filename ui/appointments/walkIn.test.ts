import { describe, expect, it } from 'vitest';
import type { Workspace } from '../core/records';
import type { PatientSuggestion } from './api';
import { buildWalkInBody, fillFromSuggestion, initialWalkInValues, makeWalkInRequestId, suggestionQuery, type WalkInValues } from './walkIn';

const workspace: Workspace = {
  staff: { role: 'secretary', name: 'نور' },
  doctor: { id: 5, name: 'د. سامر', clinics: [{ id: 12, name: 'عيادة المزة' }, { id: '14', name: 'عيادة جرمانا' }] },
};

const typed = (overrides: Partial<WalkInValues> = {}): WalkInValues => ({
  ...initialWalkInValues(workspace),
  patientName: 'سامي درويش',
  patientPhone: '0933200001',
  appointmentDate: '2025-05-17',
  appointmentTime: '16:30',
  ...overrides,
});

describe('the walk-in request body', () => {
  it('keeps the members in order; age and gender left out, e-mail always there, the clinic id as the Workspace gives it', () => {
    const body = buildWalkInBody(typed(), workspace, 'portal-walkin-1-abc');
    expect(Object.entries(body)).toEqual([
      ['patientName', 'سامي درويش'],
      ['patientPhone', '0933200001'],
      ['patientEmail', ''],
      ['clinicId', 12],
      ['appointmentDate', '2025-05-17'],
      ['appointmentTime', '16:30'],
      ['patientNotes', ''],
      ['doctorId', 5],
      ['walkIn', true],
      ['status', 'confirmed'],
      ['clientRequestId', 'portal-walkin-1-abc'],
    ]);
  });

  it('puts a given age (as a number) and gender after the e-mail, and a chosen clinic as its text', () => {
    const body = buildWalkInBody(typed({ patientAge: '45', patientGender: 'male', clinicId: '14', patientEmail: 'a@b.c' }), workspace, 'id');
    expect(Object.keys(body).slice(0, 6)).toEqual(['patientName', 'patientPhone', 'patientEmail', 'patientAge', 'patientGender', 'clinicId']);
    expect(body).toMatchObject({ patientAge: 45, patientGender: 'male', clinicId: '14', patientEmail: 'a@b.c' });
  });

  it('starts with the first clinic, or no clinic for a doctor without clinics', () => {
    expect(initialWalkInValues(workspace).clinicId).toBe(12);
    expect(initialWalkInValues({ ...workspace, doctor: { id: 5, name: 'د' } }).clinicId).toBe('');
  });

  it('request ids: "portal-walkin-", the time, and 8 base-36 characters; a new one each time', () => {
    const [a, b] = [makeWalkInRequestId(), makeWalkInRequestId()];
    expect(a).toMatch(/^portal-walkin-\d{13}-[0-9a-z]{1,8}$/);
    expect(a).not.toBe(b);
  });
});

describe('the suggestion query', () => {
  it.each([
    ['the phone, trimmed', ' 0933 ', 'سامي', '0933'],
    ['the name when the phone holds only spaces', '   ', ' سامي ', 'سامي'],
    ['nothing', '', '', ''],
  ])('%s', (_case, patientPhone, patientName, query) => {
    expect(suggestionQuery({ patientPhone, patientName })).toBe(query);
  });
});

describe('choosing a suggestion', () => {
  const full: PatientSuggestion = {
    patientName: 'هبة منصور',
    patientPhone: '0933200002',
    patientEmail: 'heba@example.test',
    patientAge: 30,
    patientGender: 'female',
    patientNotes: 'حساسية من البنسلين',
    lastVisitLabel: 'آخر زيارة: 2025-05-01',
  };

  it.each<[string, Partial<WalkInValues>, PatientSuggestion, Partial<WalkInValues>]>([
    [
      'fills an empty form from the suggestion',
      { patientName: '', patientPhone: '09' },
      full,
      { patientName: 'هبة منصور', patientPhone: '0933200002', patientEmail: 'heba@example.test', patientAge: '30', patientGender: 'female', patientNotes: 'حساسية من البنسلين' },
    ],
    ['never overwrites notes already typed', { patientNotes: 'ألم في الظهر' }, full, { patientNotes: 'ألم في الظهر' }],
    [
      'keeps what was typed where the suggestion is empty',
      { patientName: 'هبة', patientAge: '31', patientGender: 'female' },
      { patientPhone: '0933200002', patientName: '', patientAge: null, patientGender: '' },
      { patientName: 'هبة', patientPhone: '0933200002', patientAge: '31', patientGender: 'female', patientEmail: '' },
    ],
    ['takes an age given as text', {}, { patientAge: '44' }, { patientAge: '44' }],
    ['leaves the clinic, date and time alone', { clinicId: '14' }, full, { clinicId: '14', appointmentDate: '2025-05-17', appointmentTime: '16:30' }],
  ])('%s', (_case, before, suggestion, after) => {
    expect(fillFromSuggestion(typed(before), suggestion)).toMatchObject(after);
  });
});
