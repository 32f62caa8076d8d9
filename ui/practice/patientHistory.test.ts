import { describe, expect, it } from 'vitest';
import type { Appointment } from '../core/records';
import { digitsOf, groupPatients, matchVisits, patientKey, prepareVisits, visitsOfPatient } from './patientHistory';

let nextId = 1;
function visit(fields: Partial<Appointment>): Appointment {
  return { id: nextId++, status: 'completed', appointmentDate: '2030-01-01', appointmentTime: '09:00', ...fields };
}

const names = (list: { appointment: Appointment }[]) => list.map((v) => v.appointment.patientName);

describe('digits and patient keys', () => {
  it.each([
    ['+963 (955) 100-001', '963955100001'],
    ['٠٩٥٥١٠٠', ''],
    [undefined, ''],
  ])('digits of %s', (text, digits) => {
    expect(digitsOf(text)).toBe(digits);
  });

  it.each([
    ['phone digits first', { patientPhone: '0955-100', patientUid: 'u1', patientName: 'ليلى' }, '0955100'],
    ['the account id without a phone', { patientPhone: '', patientUid: 'u1', patientName: 'ليلى' }, 'u1'],
    ['the name of a guest without either', { patientName: 'سامي' }, 'سامي'],
  ])('%s', (_case, fields, key) => {
    expect(patientKey(visit(fields))).toBe(key);
  });
});

describe('matching', () => {
  const all = prepareVisits([
    visit({ patientName: 'Laila Haddad', patientPhone: '+963 955 100 001' }),
    visit({ patientName: 'عمر الشامي', patientPhone: '0955-100-002' }),
    visit({ patientName: 'رنا 12', patientPhone: '' }),
  ]);

  it.each([
    ['an empty query keeps every visit', '   ', ['Laila Haddad', 'عمر الشامي', 'رنا 12']],
    ['letters match names anywhere, case aside', 'HADD', ['Laila Haddad']],
    ['Arabic letters match the name only', 'الشا', ['عمر الشامي']],
    ['digits match phones digit against digit', '955 100-00', ['Laila Haddad', 'عمر الشامي']],
    ['a plus sign or spaces in the query do not matter', '+963955', ['Laila Haddad']],
    ['a leading national 0 does not find an international number', '0955100001', []],
    ['Arabic-Indic digits have no query digits and match names only', '٠٩٥٥', []],
    ['digits also match a name that holds them', '12', ['رنا 12']],
  ])('%s', (_case, query, expected) => {
    expect(names(matchVisits(all, query))).toEqual(expected);
  });
});

describe('newest-first order', () => {
  it('sorts by date and time, counts a timestamp by its calendar date, and puts unreadable dates last', () => {
    const { visits } = prepareVisits([
      visit({ patientName: 'no date', appointmentDate: '' }),
      visit({ patientName: 'old', appointmentDate: '2029-12-31', appointmentTime: '23:00' }),
      visit({ patientName: 'stamp', appointmentDate: '2030-01-02T00:00:00.000Z', appointmentTime: '08:00' }),
      visit({ patientName: 'morning', appointmentDate: '2030-01-02', appointmentTime: '07:00' }),
      visit({ patientName: 'no time', appointmentDate: '2030-01-01', appointmentTime: undefined }),
      visit({ patientName: 'garbage', appointmentDate: 'قريباً' }),
      visit({ patientName: 'evening', appointmentDate: '2030-01-01', appointmentTime: '18:30' }),
    ]);
    expect(names(visits)).toEqual(['stamp', 'morning', 'evening', 'no time', 'old', 'no date', 'garbage']);
  });
});

describe('grouping', () => {
  const groupAll = (appointments: Appointment[]) => {
    const index = prepareVisits(appointments);
    return groupPatients(index, index.visits);
  };

  it('one phone under two names is one patient named after the newer visit', () => {
    const patients = groupAll([
      visit({ patientName: 'أم علي', patientPhone: '0933 200 001', appointmentDate: '2030-01-01' }),
      visit({ patientName: 'علي', patientPhone: '0933200001', appointmentDate: '2030-02-01' }),
    ]);
    expect(patients).toEqual([{ key: '0933200001', name: 'علي', phone: '0933200001', count: 2 }]);
  });

  it('the same person with and without a phone forms two entries; a nameless guest reads "مريض"', () => {
    const patients = groupAll([
      visit({ patientName: 'ليلى', patientPhone: '0955100001', patientUid: 'u1', appointmentDate: '2030-03-01' }),
      visit({ patientName: 'ليلى', patientPhone: '', patientUid: 'u1', appointmentDate: '2030-02-01' }),
      visit({ patientName: 'سامي', appointmentDate: '2030-01-02' }),
      visit({ patientName: 'سامي', appointmentDate: '2030-01-01' }),
      visit({ patientName: '', appointmentDate: '2029-01-01' }),
    ]);
    expect(patients.map((p) => [p.key, p.name, p.count])).toEqual([
      ['0955100001', 'ليلى', 1],
      ['u1', 'ليلى', 1],
      ['سامي', 'سامي', 2],
      ['', 'مريض', 1],
    ]);
  });

  it("a selected patient's visits follow the query: excluded by it, none are left", () => {
    const index = prepareVisits([
      visit({ patientName: 'ليلى', patientPhone: '0955100001', appointmentDate: '2030-01-01' }),
      visit({ patientName: 'ليلى', patientPhone: '0955100001', appointmentDate: '2030-02-01' }),
      visit({ patientName: 'عمر', patientPhone: '0955100002' }),
    ]);
    expect(visitsOfPatient(index, index.visits, '0955100001').map((v) => v.appointment.appointmentDate)).toEqual([
      '2030-02-01',
      '2030-01-01',
    ]);
    expect(visitsOfPatient(index, matchVisits(index, 'عمر'), '0955100001')).toEqual([]);
    expect(visitsOfPatient(index, index.visits, null)).toEqual([]);
    expect(visitsOfPatient(index, index.visits, 'غير معروف')).toEqual([]);
  });
});
