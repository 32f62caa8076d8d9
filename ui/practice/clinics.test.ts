import { describe, expect, it } from 'vitest';
import type { Clinic } from '../core/records';
import { GOVERNORATES, clinicFormFrom, clinicsAfterDelete, clinicsAfterSave } from './clinics';

const mazzeh: Clinic = {
  id: 7,
  name: 'عيادة المزة',
  governorate: 'دمشق',
  address: 'المزة',
  phone: '0112223344',
  latitude: 33.5,
  longitude: 36.2,
  openingNote: 'member the portal does not know',
};
const jaramana: Clinic = { id: '8', name: 'عيادة جرمانا', governorate: 'ريف دمشق', address: 'جرمانا', phone: '' };
const form = { name: 'عيادة حلب', governorate: 'حلب', address: ' شارع بارون ', phone: '' };

describe('clinic list', () => {
  it('adding sends the clinics as they are, then the new one without an id, values as typed', () => {
    const list = clinicsAfterSave([mazzeh, jaramana], null, form);
    expect(list).toEqual([mazzeh, jaramana, form]);
    expect('id' in list[2]).toBe(false);
  });

  it('editing replaces the clinic in place and keeps its id, coordinates and unknown members', () => {
    const list = clinicsAfterSave([mazzeh, jaramana], { ...mazzeh, id: '7' }, { ...form, phone: '021' });
    expect(list).toEqual([{ ...mazzeh, id: '7', ...form, phone: '021' }, jaramana]);
  });

  it.each([
    ['one of two, matched as text', [mazzeh, jaramana], { ...jaramana, id: 8 }, [mazzeh]],
    ['the only clinic', [mazzeh], mazzeh, []],
  ])('deleting %s', (_case, current, removed, expected) => {
    expect(clinicsAfterDelete(current, removed)).toEqual(expected);
  });

  it('the editor starts from the clinic, or empty when adding', () => {
    expect(clinicFormFrom(null)).toEqual({ name: '', governorate: '', address: '', phone: '' });
    expect(clinicFormFrom({ id: 1, name: 'ب' })).toEqual({ name: 'ب', governorate: '', address: '', phone: '' });
  });

  it('offers the fourteen governorates in order', () => {
    expect(GOVERNORATES).toHaveLength(14);
    expect([GOVERNORATES[0], GOVERNORATES[1], GOVERNORATES[13]]).toEqual(['دمشق', 'ريف دمشق', 'القنيطرة']);
  });
});
