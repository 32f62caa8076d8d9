import { QueryClient } from '@tanstack/react-query';
import { beforeEach, describe, expect, it } from 'vitest';
import { applySessionToken } from '../session';
import { appendOutboxEntry, makeOutboxId, newEntry, readOutbox } from './outbox';
import { readSetAside, setAsideNotice, setOutboxAside, takeSetAsideFor } from './setAside';

beforeEach(() => window.localStorage.clear());

// Any queued work: what is set aside is the entries as stored, whatever their kinds.
const queue = (type: string, members: Record<string, unknown>) => appendOutboxEntry({ ...newEntry(makeOutboxId(type), type), ...members });

function queueTwo() {
  return [queue('staff.appointment.status', { appointmentId: 1, status: 'confirmed' }), queue('chat.message', { chatId: 'c1', text: 'نص' })];
}

describe('work set aside when the service ends the session', () => {
  it('keeps every queued entry aside for the account and names its count on the sign-in line', () => {
    const queued = queueTwo();
    expect(setOutboxAside('u1', 'سارة')).toBe(true);
    expect(readOutbox()).toEqual([]);
    expect(readSetAside()).toEqual({ account: 'u1', accountName: 'سارة', entries: queued });
    expect(setAsideNotice()).toBe(
      '2 تغييرات محفوظة بانتظار حساب سارة: تُرسل عند تسجيل الدخول به، وتُحذف عند تسجيل الدخول بحساب آخر.',
    );
  });

  it('a second refusal of the same ended session, the queue already aside, still keeps it aside', () => {
    // The Workspace reload and a replayed change may both be answered 401, in either order.
    const queued = queueTwo();
    expect(setOutboxAside('u1', 'سارة')).toBe(true);
    expect(setOutboxAside('u1', 'سارة')).toBe(true);
    expect(readSetAside()?.entries).toEqual(queued);
  });

  it.each([
    ['nothing is queued', () => [], 'u1'],
    ['the account is unknown', queueTwo, ''],
  ])('keeps nothing aside when %s', (_name, queue, account) => {
    queue();
    expect(setOutboxAside(account, '')).toBe(false);
    expect(readSetAside()).toBeNull();
    expect(setAsideNotice()).toBe('');
  });

  it.each([
    ['the same account takes its work back, ahead of what it queued since', 'u1', 3],
    ['another account discards it', 'u2', 1],
  ])('%s', (_name, account, queuedAfter) => {
    const queued = queueTwo();
    setOutboxAside('u1', 'سارة');
    const since = queue('staff.appointment.status', { appointmentId: 2, status: 'cancelled' });
    expect(takeSetAsideFor(account)).toBe(account === 'u1' ? 2 : 0);
    expect(readOutbox()).toEqual(account === 'u1' ? [...queued, since] : [since]);
    expect(readOutbox()).toHaveLength(queuedAfter);
    expect(readSetAside()).toBeNull();
  });

  it.each([
    ['the sign-out after a 401 keeps it', true, true],
    ['any other sign-out clears it', false, false],
  ])('%s', (_name, keep, kept) => {
    queueTwo();
    setOutboxAside('u1', 'سارة');
    applySessionToken('', new QueryClient(), keep);
    expect(readSetAside() !== null).toBe(kept);
  });
});
