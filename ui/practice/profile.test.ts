import { describe, expect, it } from 'vitest';
import type { DoctorProfile } from '../core/records';
import { profileBody, profileFormFrom, type ProfileForm } from './profile';

const form: ProfileForm = {
  name: 'د. سامر',
  phone: '0944000001',
  experience: '12',
  gender: 'male',
  bio: 'نبذة',
  consultationFee: '25000',
  feeCurrency: 'USD',
  appointmentDuration: '45',
};

describe('profile save body', () => {
  it.each([
    ['numbers as numbers', {}, { experience: 12, consultationFee: 25000, appointmentDuration: 45, gender: 'male' }],
    ['empty experience and fee as 0', { experience: '', consultationFee: '' }, { experience: 0, consultationFee: 0 }],
    ['an empty length as 30', { appointmentDuration: '' }, { appointmentDuration: 30 }],
    ['an empty gender as null', { gender: '' }, { gender: null }],
    ['another stored gender as it is', { gender: 'other' }, { gender: 'other' }],
    ['name, phone and bio without surrounding spaces', { name: '  د. سامر ', phone: ' 0944 ', bio: '\nنبذة  ' }, { name: 'د. سامر', phone: '0944', bio: 'نبذة' }],
    ['text that is no number as its default', { experience: 'abc' }, { experience: 0 }],
  ])('%s', (_case, change, expected) => {
    expect(profileBody({ ...form, ...change })).toMatchObject(expected);
  });

  it('holds exactly the eight profile keys', () => {
    expect(Object.keys(profileBody(form)).sort()).toEqual(
      ['appointmentDuration', 'bio', 'consultationFee', 'experience', 'feeCurrency', 'gender', 'name', 'phone'].sort(),
    );
  });
});

describe('filling the form', () => {
  const doctor: DoctorProfile = { id: 1, name: 'د. سامر', experience: 0, gender: null, consultationFee: 0 };

  it.each([
    ['absent length, currency and texts', {}, { appointmentDuration: '30', feeCurrency: 'SYP', phone: '', bio: '', gender: '', experience: '0', consultationFee: '0' }],
    ['a stored length of 0', { appointmentDuration: 0 }, { appointmentDuration: '30' }],
    ['a stored length and currency', { appointmentDuration: 20, feeCurrency: 'USD' }, { appointmentDuration: '20', feeCurrency: 'USD' }],
    ['a stored gender', { gender: 'female' }, { gender: 'female' }],
  ])('%s', (_case, change, expected) => {
    expect(profileFormFrom({ ...doctor, ...change })).toMatchObject(expected);
  });
});
