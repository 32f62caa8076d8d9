// The chats page's requests. Each asks for JSON, reads the answer's `data` member, and fails with
// the Arabic sentence and the HTTP status of a refusal (ApiError).
import { ApiError, pathSegment, sessionRequest, type ApiRequestInit } from '../core/api';
import type { Chat, Message } from './chats';

export const MESSAGE_LIMIT = 200;

type ChatRequestInit = Omit<ApiRequestInit, 'token' | 'accept'>;

/** The answer's `data`; an answer whose body cannot be read counts as an empty object. */
async function chatRequest(path: string, init: ChatRequestInit = {}): Promise<unknown> {
  let answer: unknown;
  try {
    answer = await sessionRequest(path, { ...init, accept: 'application/json' });
  } catch (error) {
    const accepted = error instanceof ApiError && error.status >= 200 && error.status < 300;
    if (!accepted) throw error;
    answer = {};
  }
  return answer && typeof answer === 'object' ? (answer as { data?: unknown }).data : undefined;
}

function arrayOf(data: unknown): unknown[] {
  return Array.isArray(data) ? data : [];
}

// Identifiers may come as numbers; the page compares them as text.
function chatFrom(data: unknown): Chat {
  const chat = (data && typeof data === 'object' ? data : {}) as Chat & { id?: unknown };
  return { ...chat, id: chat.id === undefined || chat.id === null ? '' : String(chat.id), type: String(chat.type ?? '') };
}

function messageFrom(data: unknown): Message {
  const message = (data && typeof data === 'object' ? data : {}) as Message & { id?: unknown; authorId?: unknown };
  return { ...message, id: String(message.id ?? ''), authorId: String(message.authorId ?? '') };
}

export async function loadChats(): Promise<Chat[]> {
  return arrayOf(await chatRequest('/api/chats')).map(chatFrom);
}

/** Opens the chat with a patient, creating it when there is none yet. */
export async function openPatientChat(peerUid: string): Promise<Chat> {
  return chatFrom(await chatRequest('/api/chats', { method: 'POST', body: { peerUid } }));
}

export async function openSupportChat(): Promise<Chat> {
  return chatFrom(await chatRequest('/api/chats/support', { method: 'POST', body: {} }));
}

export async function loadMessages(chatId: string): Promise<Message[]> {
  const data = await chatRequest(`/api/chats/${pathSegment(chatId)}/messages?limit=${MESSAGE_LIMIT}`);
  return arrayOf(data).map(messageFrom);
}

/** Posts one message; the client id makes a repeated post of the same message harmless. */
export async function sendMessage(chatId: string, text: string, clientMessageId: string): Promise<void> {
  await chatRequest(`/api/chats/${pathSegment(chatId)}/messages`, { method: 'POST', body: { text, clientMessageId } });
}
