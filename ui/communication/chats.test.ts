import { ApiError } from '../core/api';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessageEntry } from './queuedMessages';
import type { Workspace } from '../core/records';
import {
  chatCounterpart,
  chatTimeLabel,
  isChatNetworkFailure,
  isOwnMessage,
  makeClientMessageId,
  threadMessages,
  type Chat,
  type Message,
} from './chats';

const workspace = { staff: { role: 'secretary', name: 'سارة' }, doctor: { id: 5, uid: 'dr', name: 'د. سامر' } } as Workspace;

const patientChat = (participantIds: string[] | undefined, extra: Partial<Chat> = {}): Chat => ({
  id: '7',
  type: 'direct',
  participantIds,
  participantNames: { dr: 'د. سامر', p1: 'ليلى', p2: 'عمر', 'kelvora-support': 'الدعم' },
  participantPhones: { p1: '0955100001', dr: '0944000001' },
  ...extra,
});

describe('chatCounterpart', () => {
  it.each([
    ['the support chat', { id: '1', type: 'support', participantIds: ['dr', 'kelvora-support'] }, ['kelvora-support', 'الدعم الفني', '']],
    ['the patient of a patient chat', patientChat(['dr', 'p1']), ['p1', 'ليلى', '0955100001']],
    ['the first other participant, whatever the order', patientChat(['p2', 'dr', 'p1']), ['p2', 'عمر', '']],
    ['support is never the counterpart of a patient chat', patientChat(['kelvora-support', 'dr', 'p1']), ['p1', 'ليلى', '0955100001']],
    ['the doctor alone: the doctor', patientChat(['dr']), ['dr', 'د. سامر', '0944000001']],
    ['only support: nobody', patientChat(['kelvora-support']), ['', 'محادثة', '']],
    ['no participants', patientChat([]), ['', 'محادثة', '']],
    ['participants missing altogether', patientChat(undefined), ['', 'محادثة', '']],
    ['a participant without a name', patientChat(['dr', 'p9']), ['p9', 'محادثة', '']],
  ] as const)('%s', (_case, chat, [id, name, phone]) => {
    expect(chatCounterpart(chat as Chat, workspace)).toEqual({ id, name, phone });
  });

  it('takes the first participant when the Workspace has no doctor uid', () => {
    const noUid = { ...workspace, doctor: { id: 5, name: 'د. سامر' } };
    expect(chatCounterpart(patientChat(['dr', 'p1']), noUid).id).toBe('dr');
  });
});

describe('isOwnMessage', () => {
  const message = (authorId: string): Message => ({ id: 'm', authorId, text: 'نص', createdAt: '' });
  const support: Chat = { id: '1', type: 'support' };
  it.each([
    [support, 'dr', true],
    [support, 'secretary-uid', true],
    [support, 'kelvora-support', false],
    [patientChat(['dr', 'p1']), 'dr', true],
    [patientChat(['dr', 'p1']), 'secretary-uid', false],
    [patientChat(['dr', 'p1']), 'p1', false],
  ])('in a %s chat, a message by %s is the desk’s own: %s', (chat, authorId, own) => {
    expect(isOwnMessage(message(authorId), chat, workspace)).toBe(own);
  });
});

describe('isChatNetworkFailure', () => {
  it.each([
    [new TypeError('Failed to fetch'), true],
    [new TypeError('NetworkError when attempting to fetch resource.'), true],
    [new TypeError('Load failed'), true],
    [new Error('No INTERNET connection'), true],
    [new Error('network changed'), true],
    [new Error('انقطع الاتصال'), true],
    [new Error('لا يوجد الإنترنت'), true],
    [new Error('تأكد من البيانات المدخلة ثم حاول مرة أخرى.'), false],
    [new Error('حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.'), false],
    [new Error(''), false],
    [null, false],
    ['Failed to fetch', false],
    // A gateway's 502 in place of the service's answer: the message may have been stored behind it.
    [new ApiError('حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.', 502), true],
    [new ApiError('حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.', 500, { serverText: 'Internal error' }), false],
  ])('%s → %s', (failure, expected) => {
    expect(isChatNetworkFailure(failure)).toBe(expected);
  });
});

describe('makeClientMessageId', () => {
  afterEach(() => vi.restoreAllMocks());

  it('is portal-, the chat id, the time in milliseconds and six base-36 characters', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_123);
    expect(makeClientMessageId('42')).toMatch(/^portal-42-1700000000123-[0-9a-z]{6}$/);
  });

  it('keeps six characters when the random fraction has few digits', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    expect(makeClientMessageId('42')).toMatch(/^portal-42-\d+-[0-9a-z]{6}$/);
  });
});

describe('threadMessages', () => {
  const server = (id: string, createdAt: string, clientMessageId?: string): Message => ({
    id,
    authorId: 'p1',
    text: id,
    createdAt,
    ...(clientMessageId ? { clientMessageId } : {}),
  });
  const queued = (id: string, createdAt: string, clientMessageId = ''): ChatMessageEntry => ({
    id,
    type: 'chat.message',
    createdAt,
    retryCount: 0,
    chatId: '7',
    text: id,
    authorId: 'dr',
    clientMessageId,
  });

  it.each([
    {
      case: 'sorted by time, server and queued interleaved',
      server: [server('s1', '2026-05-01T09:00:00.000Z'), server('s3', '2026-05-01T09:02:00.000Z')],
      queued: [queued('q2', '2026-05-01T09:01:00.000Z'), queued('q4', '2026-05-01T09:03:00.000Z')],
      order: ['s1', 'q2', 's3', 'q4'],
    },
    {
      case: 'equal times keep their order, server messages first',
      server: [server('s1', '2026-05-01T09:00:00Z'), server('s2', '2026-05-01T09:00:00Z')],
      queued: [queued('q1', '2026-05-01T09:00:00.000Z'), queued('q2', '2026-05-01T09:00:00.000Z')],
      order: ['s1', 's2', 'q1', 'q2'],
    },
    {
      case: 'times compared as moments, not as text',
      server: [server('s1', '2026-05-01T11:00:00+02:00')],
      queued: [queued('q1', '2026-05-01T08:30:00.000Z')],
      order: ['q1', 's1'],
    },
    {
      case: 'a message without a readable time stands first',
      server: [server('s1', '2026-05-01T09:00:00Z'), server('s2', 'not a time')],
      queued: [],
      order: ['s2', 's1'],
    },
    {
      case: 'a queued message the server already holds is drawn once',
      server: [server('s1', '2026-05-01T09:00:00Z', 'portal-7-1-abcdef')],
      queued: [queued('q1', '2026-05-01T08:59:00Z', 'portal-7-1-abcdef'), queued('q2', '2026-05-01T09:05:00Z', 'other')],
      order: ['s1', 'q2'],
    },
  ])('$case', ({ server: fromServer, queued: fromOutbox, order }) => {
    expect(threadMessages(fromServer, fromOutbox).map((message) => message.id)).toEqual(order);
  });

  it('marks queued messages as pending and keeps their author and time', () => {
    const [fromServer, fromOutbox] = threadMessages(
      [server('s1', '2026-05-01T09:00:00Z')],
      [queued('q1', '2026-05-01T09:01:00.000Z', 'c1')],
    );
    expect(fromServer.pending).toBe(false);
    expect(fromOutbox).toMatchObject({ id: 'q1', authorId: 'dr', text: 'q1', createdAt: '2026-05-01T09:01:00.000Z', pending: true });
  });
});

describe('chatTimeLabel', () => {
  const now = new Date(2026, 4, 10, 15, 0);
  const time = new Intl.DateTimeFormat('ar-SY', { hour: '2-digit', minute: '2-digit' });
  const day = new Intl.DateTimeFormat('ar-SY', { month: 'short', day: 'numeric' });

  it.each([
    ['today: the hour and minute', new Date(2026, 4, 10, 8, 5).toISOString(), time.format(new Date(2026, 4, 10, 8, 5))],
    ['yesterday: month and day', new Date(2026, 4, 9, 23, 59).toISOString(), day.format(new Date(2026, 4, 9))],
    ['the same day of another year: month and day', new Date(2025, 4, 10, 9).toISOString(), day.format(new Date(2025, 4, 10))],
    ['absent', null, ''],
    ['unreadable', 'yesterday', ''],
  ])('%s', (_case, lastMessageAt, expected) => {
    expect(chatTimeLabel(lastMessageAt, now)).toBe(expected);
  });
});
