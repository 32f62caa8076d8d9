import { describe, expect, it } from 'vitest';
import { findClinic, sameId, type Workspace } from './records';

describe('identifiers', () => {
  it.each([
    [7, '7', true],
    ['12', 12, true],
    ['abc', 'abc', true],
    [7, 8, false],
    ['07', 7, false],
    [undefined, undefined, false],
    [null, 'null', false],
  ])('sameId(%j, %j) is %s', (a, b, same) => {
    expect(sameId(a, b)).toBe(same);
  });

  it('finds a clinic whose id is a number from the text of a form value', () => {
    const workspace: Workspace = {
      staff: { role: 'doctor', name: 'x' },
      doctor: { id: 1, name: 'x', clinics: [{ id: 12, name: 'المزة' }] },
    };
    expect(findClinic(workspace, '12')?.name).toBe('المزة');
    expect(findClinic({ ...workspace, doctor: { id: 1, name: 'x' } }, '12')).toBeUndefined();
  });
});
