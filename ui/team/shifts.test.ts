import { describe, expect, it } from 'vitest';
import type { Shift, ShiftSecretary } from '../core/records';
import {
  buildTemplate,
  initialSecretaryChoice,
  makePendingShiftId,
  shiftsAfterDelete,
  shiftsAfterSave,
  templateCheck,
  templateSecretaries,
  toggleDay,
} from './shifts';
import type { StaffEntry } from './staff';

const list: StaffEntry[] = [
  { id: 'sec-1', approved: true, name: 'نور الهدى', phone: '0944000002' },
  { id: 'sec-2', approved: true, name: 'سلمى', phone: '0944000003' },
  { id: 'sec-3', approved: true, name: '', phone: '' },
];

describe('days', () => {
  it('keeps the order in which days were switched on', () => {
    let days: string[] = [];
    days = toggleDay(days, 'الخميس');
    days = toggleDay(days, 'الأحد');
    expect(days).toEqual(['الخميس', 'الأحد']);
    expect(toggleDay(days, 'الخميس')).toEqual(['الأحد']);
  });
});

describe('client checks', () => {
  it.each([
    ['no day', [], '09:00', '17:00', 'اختر يوم عمل واحد على الأقل.'],
    ['start after end', ['الأحد'], '13:00', '09:00', 'اختر وقت بداية ونهاية صحيحين. وقت البداية يجب أن يكون قبل النهاية.'],
    ['equal times', ['الأحد'], '09:00', '09:00', 'اختر وقت بداية ونهاية صحيحين. وقت البداية يجب أن يكون قبل النهاية.'],
    ['a missing time', ['الأحد'], '', '09:00', 'اختر وقت بداية ونهاية صحيحين. وقت البداية يجب أن يكون قبل النهاية.'],
    ['a good template', ['الأحد'], '09:00', '13:00', null],
  ])('%s', (_case, days, start, end, refusal) => {
    expect(templateCheck(days, start, end)).toBe(refusal);
  });
});

describe('secretaries on a template', () => {
  it.each<[string, ShiftSecretary[], string[]]>([
    ['found by phone, whatever the name', [{ id: 'old', name: 'اسم قديم', phone: '0944000002' }], ['sec-1']],
    ['found by name without a phone', [{ id: 'old', name: 'سلمى', phone: '' }], ['sec-2']],
    ['phone wins over an earlier entry with the same name', [{ id: 'old', name: 'نور الهدى', phone: '0944000003' }], ['sec-2']],
    ['not in the list: its own id', [{ id: 7, name: 'غادرت', phone: '0999' }], ['7']],
  ])('the initial choice: %s', (_case, secretaries, chosen) => {
    expect([...initialSecretaryChoice(secretaries, list)]).toEqual(chosen);
  });

  it('sends the chosen list entries in list order, then the chosen ones that left the list, unchanged', () => {
    const previous: ShiftSecretary[] = [
      { id: 'sec-2', name: 'سلمى', phone: '0944000003' },
      { id: 'gone', name: 'غادرت', phone: '0999', since: '2024' } as ShiftSecretary,
      { id: 'dropped', name: 'لم تعد مختارة', phone: '0888' },
    ];
    expect(templateSecretaries(list, new Set(['sec-3', 'sec-2', 'gone']), previous)).toEqual([
      { id: 'sec-2', name: 'سلمى', phone: '0944000003' },
      { id: 'sec-3', name: 'سكرتيرة', phone: '' },
      { id: 'gone', name: 'غادرت', phone: '0999', since: '2024' },
    ]);
  });
});

describe('the list a save sends', () => {
  const a: Shift = { id: 1, clinicId: 7, days: ['الأحد'], startTime: '09:00', endTime: '13:00', secretaries: [], note: 'kept' };
  const b: Shift = { id: 2, clinicId: 7, days: ['السبت'], startTime: '10:00', endTime: '14:00', secretaries: [] };
  const fields = { clinicId: '8', days: ['الاثنين'], startTime: '16:00', endTime: '20:00', secretaries: [] };

  it('a new template carries a client id and goes to the end; the others go out unchanged', () => {
    const template = buildTemplate(null, fields);
    expect(String(template.id)).toMatch(/^pending-shift-\d+-[0-9a-z]{6}$/);
    expect(shiftsAfterSave([a, b], null, template)).toEqual([a, b, template]);
  });

  it('an edited template keeps its id and other members, in its place', () => {
    const template = buildTemplate(a, fields);
    expect(shiftsAfterSave([a, b], { ...a, id: '1' }, template)).toEqual([{ ...a, ...fields }, b]);
  });

  it('deleting leaves the others', () => {
    expect(shiftsAfterDelete([a, b], { ...a, id: '1' })).toEqual([b]);
  });

  it('client ids: the time and six base-36 characters', () => {
    expect(makePendingShiftId(1700000000000, () => 0.123456789)).toBe(`pending-shift-1700000000000-${(0.123456789).toString(36).slice(2, 8)}`);
  });
});
