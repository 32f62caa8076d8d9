// The records of the chats page and the rules it applies to them: who the other side of a chat
// is, which messages are the desk's own, how server and queued messages form one thread, and when
// a failed send counts as a lost network.
import { isNetworkFailure } from '../core/errors';
import { failureMessage } from '../core/failures';
import type { ChatMessageEntry } from './queuedMessages';
import type { Workspace } from '../core/records';

export interface Chat {
  id: string;
  /** "support" for the support chat; any other value is a patient chat. */
  type: string;
  participantIds?: string[];
  participantNames?: Record<string, string>;
  participantPhones?: Record<string, string>;
  lastMessage?: string;
  lastMessageAt?: string | null;
}

export interface Message {
  id: string;
  authorId: string;
  text: string;
  createdAt: string;
  /** The service's copy of the client id it was sent with, when it was sent with one. */
  clientMessageId?: string;
}

/** A message of the thread as drawn: `pending` while it waits in the Outbox. */
export interface ThreadMessage extends Message {
  pending: boolean;
}

export const SUPPORT_ID = 'kelvora-support';
export const SUPPORT_NAME = 'الدعم الفني';
export const UNNAMED_CHAT = 'محادثة';

// Two help pages that live only in this page: never sent to the server, polled or flushed.
export const FAQ_ASSISTANT: Chat = { id: 'faq-assistant', type: 'faq' };
export const USER_MANUAL: Chat = { id: 'user-manual', type: 'manual' };

export function isSupportChat(chat: Chat | null | undefined): boolean {
  return chat?.type === 'support';
}

/** A chat the server holds (support or patient), as opposed to the two help pages. */
export function isServerChat(chat: Chat | null | undefined): chat is Chat {
  return !!chat && chat.id !== '' && chat.id !== FAQ_ASSISTANT.id && chat.id !== USER_MANUAL.id;
}

/** The desk's own identity: the doctor's uid, whether the doctor or a secretary is signed in. */
export function deskUid(workspace: Workspace | undefined): string {
  return workspace?.doctor?.uid ?? '';
}

export interface Counterpart {
  id: string;
  name: string;
  /** Empty when the chat holds no phone for the counterpart. */
  phone: string;
}

/** The other party of a chat as seen from the desk. */
export function chatCounterpart(chat: Chat, workspace: Workspace | undefined): Counterpart {
  if (isSupportChat(chat)) return { id: SUPPORT_ID, name: SUPPORT_NAME, phone: '' };
  const me = deskUid(workspace);
  const ids = chat.participantIds ?? [];
  const id =
    ids.find((uid) => uid !== me && uid !== SUPPORT_ID) ?? ids.find((uid) => uid !== SUPPORT_ID) ?? '';
  return {
    id,
    name: (id && chat.participantNames?.[id]) || UNNAMED_CHAT,
    phone: (id && chat.participantPhones?.[id]) || '',
  };
}

/** In the support chat everything not written by support is the desk's; elsewhere only the doctor's uid. */
export function isOwnMessage(message: Message, chat: Chat, workspace: Workspace | undefined): boolean {
  if (isSupportChat(chat)) return message.authorId !== SUPPORT_ID;
  return message.authorId === deskUid(workspace);
}

/** portal-<chat id>-<milliseconds>-<6 base-36 characters> */
export function makeClientMessageId(chatId: string): string {
  const random = Math.random().toString(36).slice(2, 8).padEnd(6, '0');
  return `portal-${chatId}-${Date.now()}-${random}`;
}

const CHAT_NETWORK_FAILURE = /Failed to fetch|NetworkError|Load failed|internet|network|الاتصال|الإنترنت/i;

/**
 * The chats page's own, broader test of a send that failed for lack of network; a gateway's
 * 502/503/504 counts too, since the message may have been stored behind it.
 */
export function isChatNetworkFailure(failure: unknown): boolean {
  return CHAT_NETWORK_FAILURE.test(failureMessage(failure)) || isNetworkFailure(failure);
}

function timeOf(text: string | null | undefined): number {
  const time = text ? Date.parse(text) : Number.NaN;
  // A message without a readable time stands first, before every timed one.
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/**
 * One thread from the server's messages and the chat's queued ones, by `createdAt` ascending;
 * equal times keep their order, server messages first. A queued message that the server already
 * holds under its client id (its answer was lost on the way back) is drawn once, as the server's.
 */
export function threadMessages(server: Message[], queued: ChatMessageEntry[]): ThreadMessage[] {
  const known = new Set(server.map((message) => message.clientMessageId).filter(Boolean));
  const all: ThreadMessage[] = [
    ...server.map((message) => ({ ...message, pending: false })),
    ...queued
      .filter((entry) => !known.has(entry.clientMessageId || entry.id))
      .map((entry) => ({
        id: entry.id,
        authorId: entry.authorId,
        text: entry.text,
        createdAt: entry.createdAt,
        clientMessageId: entry.clientMessageId,
        pending: true,
      })),
  ];
  // Array.prototype.sort is stable, so equal times keep the server-then-queued order.
  return all
    .map((message) => ({ message, time: timeOf(message.createdAt) }))
    .sort((a, b) => (a.time === b.time ? 0 : a.time < b.time ? -1 : 1))
    .map(({ message }) => message);
}

function twoDigitTime(date: Date): string {
  return date.toLocaleTimeString('ar-SY', { hour: '2-digit', minute: '2-digit' });
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The list's time label: the time today, else the abbreviated month and the day; none when unreadable. */
export function chatTimeLabel(lastMessageAt: string | null | undefined, now: Date = new Date()): string {
  if (!lastMessageAt) return '';
  const date = new Date(lastMessageAt);
  if (Number.isNaN(date.getTime())) return '';
  if (sameLocalDay(date, now)) return twoDigitTime(date);
  return date.toLocaleDateString('ar-SY', { month: 'short', day: 'numeric' });
}

/** A message's time: hour and minute; nothing when unreadable. */
export function messageTimeLabel(createdAt: string | null | undefined): string {
  if (!createdAt) return '';
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? '' : twoDigitTime(date);
}

/** The chat at the front of the list, any earlier copy of it removed. */
export function withChatInFront(chats: Chat[], chat: Chat): Chat[] {
  return [chat, ...chats.filter((listed) => listed.id !== chat.id)];
}
