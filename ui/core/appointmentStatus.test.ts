import { describe, expect, it } from 'vitest';
import {
  boardActionTitles,
  calendarEventTags,
  historyStatusLabels,
  overviewStatusLabels,
  statusLabel,
  statusPillClass,
} from './appointmentStatus';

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
