import { describe, expect, it } from 'vitest';
import {
  applyStatusOverlay,
  boardActionTitles,
  calendarEventTags,
  findClinic,
  historyStatusLabels,
  overviewStatusLabels,
  sameId,
  statusLabel,
  statusPillClass,
  type Workspace,
} from './records';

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

describe('status labels', () => {
  it.each([
    ['pending', 'انتظار', 'قيد التأكيد', 'قيد الانتظار'],
    ['confirmed', 'مؤكد', 'مؤكد', 'مؤكد'],
    ['completed', 'completed', 'منجز', 'منجز'],
    ['cancelled', 'cancelled', 'ملغى', 'ملغى'],
    ['no_show', 'no_show', 'no_show', 'no_show'],
  ])('%s reads %s in the calendar, %s in the overview, %s in the history', (status, tag, overview, history) => {
    expect(statusLabel(calendarEventTags, status)).toBe(tag);
    expect(statusLabel(overviewStatusLabels, status)).toBe(overview);
    expect(statusLabel(historyStatusLabels, status)).toBe(history);
  });

  it('offers board actions only for the statuses the portal sets, and never a prototype member', () => {
    expect(Object.keys(boardActionTitles)).toEqual(['confirmed', 'completed', 'cancelled']);
    expect(statusLabel(boardActionTitles, 'toString')).toBe('toString');
  });

  it('builds the pill class from the value, so an unknown status gets no colours of its own', () => {
    expect(statusPillClass('confirmed')).toBe('status-pill status-confirmed');
    expect(statusPillClass('no_show')).toBe('status-pill status-no_show');
  });
});

describe('status overlay', () => {
  it('gives a marked copy and leaves the record alone', () => {
    const appointment = { id: 1, status: 'pending', statusNote: '' };
    const shown = applyStatusOverlay(appointment, { status: 'cancelled', statusNote: 'n', pendingSync: true });
    expect(shown).toEqual({ id: 1, status: 'cancelled', statusNote: 'n', pendingSync: true });
    expect(appointment).toEqual({ id: 1, status: 'pending', statusNote: '' });
    expect(applyStatusOverlay(appointment, undefined)).toBe(appointment);
  });
});
