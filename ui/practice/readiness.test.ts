import { describe, expect, it } from 'vitest';
import type { Clinic, DoctorProfile, Workspace } from '../core/records';
import { overviewSummary } from './overview';
import { hasMapLocation, isProfileComplete, readinessFlags, readinessSteps } from './readiness';

const fullDoctor: DoctorProfile = {
  id: 1,
  name: 'د. سامر',
  bio: 'نبذة',
  phone: '0944000001',
  consultationFee: 25000,
  publicationStatus: 'approved',
};

function workspaceWith(doctor: Partial<DoctorProfile>, role = 'doctor'): Workspace {
  return { staff: { role, name: 'سامر' }, doctor: { ...fullDoctor, ...doctor } };
}

const mapped: Clinic = { id: 1, name: 'المزة', latitude: 33.5, longitude: 36.2 };
const unmapped: Clinic = { id: 2, name: 'جرمانا' };
const shift = { id: 9, clinicId: 1, days: ['الأحد'], startTime: '09:00', endTime: '13:00' };

describe('profile completeness', () => {
  it.each([
    ['bio, phone and fee', {}, true],
    ['a fee of 0', { consultationFee: 0 }, false],
    ['a fee of "0" as text', { consultationFee: '0' as unknown as number }, false],
    ['no fee', { consultationFee: undefined }, false],
    ['an empty bio', { bio: '' }, false],
    ['no phone', { phone: undefined }, false],
  ])('%s → %s', (_case, change, complete) => {
    expect(isProfileComplete({ ...fullDoctor, ...change })).toBe(complete);
  });
});

describe('map location', () => {
  it.each([
    ['a clinic with both coordinates', [mapped], true],
    ['a clinic without coordinates', [unmapped], false],
    ['latitude 0', [{ ...mapped, latitude: 0 }], false],
    ['longitude 0', [{ ...mapped, longitude: 0 }], false],
    ['an empty coordinate', [{ ...mapped, longitude: '' as unknown as number }], false],
    ['only the second of two clinics mapped', [unmapped, mapped], true],
    ['no clinics', [], false],
  ])('%s → %s', (_case, clinics, located) => {
    expect(hasMapLocation(clinics)).toBe(located);
  });
});

describe('readiness steps', () => {
  const stepsFor = (workspace: Workspace) => readinessSteps(readinessFlags(workspace));

  it('a clinic without coordinates leaves the clinic step open with the map link, while the overview counts the clinic', () => {
    const workspace = workspaceWith({ clinics: [unmapped], shifts: [shift] });
    const clinicStep = stepsFor(workspace)[1];
    expect(clinicStep).toMatchObject({
      title: 'العيادة والعنوان',
      done: false,
      detail: 'العيادة مضافة. إضافة موقع الخريطة تجعل الوصول أسهل.',
      link: { to: '/dashboard/clinics', label: 'إضافة موقع الخريطة' },
    });
    expect(overviewSummary(readinessFlags(workspace))[2]).toEqual({
      label: 'العيادات',
      ok: true,
      detail: '1 عيادة مضافة.',
    });
  });

  it('without clinics the clinic step asks for one', () => {
    expect(stepsFor(workspaceWith({ clinics: [] }))[1]).toMatchObject({
      detail: 'أضف عيادة واحدة على الأقل حتى يعرف المريض أين يذهب.',
      link: { label: 'إضافة عيادة' },
    });
  });

  it('a published doctor with the rest missing: approval done without a link, the others with theirs', () => {
    const steps = stepsFor(workspaceWith({ consultationFee: 0 }));
    expect(steps.map((s) => [s.title, s.done, s.link?.to ?? null])).toEqual([
      ['الملف المهني', false, '/dashboard/profile'],
      ['العيادة والعنوان', false, '/dashboard/clinics'],
      ['الورديات', false, '/dashboard/shifts'],
      ['موافقة الإدارة', true, null],
    ]);
    expect(steps[3].detail).toBe('الطبيب منشور ويمكن للمرضى حجزه.');
  });

  it('every step done shows no link at all', () => {
    const steps = stepsFor(workspaceWith({ clinics: [unmapped, mapped], shifts: [shift] }));
    expect(steps.every((s) => s.done && s.link === null)).toBe(true);
    expect(steps.map((s) => s.detail)).toEqual([
      'بيانات الطبيب الأساسية جاهزة للمرضى.',
      'العيادة مضافة مع موقع على الخريطة.',
      'توجد ورديات متاحة للحجز.',
      'الطبيب منشور ويمكن للمرضى حجزه.',
    ]);
  });

  it('an unpublished doctor waits for the administration', () => {
    expect(stepsFor(workspaceWith({ publicationStatus: 'pending' }))[3]).toMatchObject({
      done: false,
      detail: 'بعد اكتمال البيانات ستراجع الإدارة الملف وتنشره للمرضى.',
      link: null,
    });
  });
});

describe('overview summary', () => {
  it('no clinics and no shift templates: both count items read 0 and need action', () => {
    const items = overviewSummary(readinessFlags(workspaceWith({ clinics: undefined, shifts: undefined })));
    expect(items.slice(2)).toEqual([
      { label: 'العيادات', ok: false, detail: '0 عيادة مضافة.' },
      { label: 'الورديات', ok: false, detail: '0 وردية متاحة للحجز.' },
    ]);
  });

  it('bio and phone with a fee of 0 leave the profile item needing action', () => {
    expect(overviewSummary(readinessFlags(workspaceWith({ consultationFee: 0 })))[1]).toEqual({
      label: 'بيانات الملف',
      ok: false,
      detail: 'الاسم والهاتف والأجرة والنبذة تساعد المريض على الثقة.',
    });
  });

  it.each([
    ['approved', true, 'الملف منشور ويمكن للمرضى اختيار الطبيب.'],
    ['pending', false, 'ينتظر مراجعة الإدارة أو النشر.'],
    [undefined, false, 'ينتظر مراجعة الإدارة أو النشر.'],
  ])('publication %s → ok %s', (publicationStatus, ok, detail) => {
    expect(overviewSummary(readinessFlags(workspaceWith({ publicationStatus })))[0]).toEqual({
      label: 'ظهور الطبيب للمرضى',
      ok,
      detail,
    });
  });
});
