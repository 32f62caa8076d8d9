// Chat messages as queued work: a message the desk sends while the service cannot be reached waits in
// the Outbox under its own client id, and the chats page sends the queued messages of the chat that
// is open, in order, through its own send operation. The Outbox's replay leaves them alone.
import type { QueuedEntry } from '../core/offline/entryKinds';
import { appendOutboxEntry, finalRefusalOf, makeOutboxId, newEntry, queuedEntriesOf, removeOutboxEntry } from '../core/offline/outbox';
import { idText, sameId, type Identifier } from '../core/records';

export const CHAT_ENTRY = 'chat.message';

export interface ChatMessageEntry extends QueuedEntry {
  type: typeof CHAT_ENTRY;
  chatId: string;
  text: string;
  authorId: string;
  clientMessageId: string;
}

export function enqueueChatMessage(chatId: Identifier, text: string, authorId: string, clientMessageId?: string): ChatMessageEntry {
  const id = makeOutboxId(`chat-${idText(chatId)}`);
  return appendOutboxEntry<ChatMessageEntry>({
    ...newEntry(id, CHAT_ENTRY),
    chatId: idText(chatId),
    text,
    authorId,
    clientMessageId: clientMessageId || id,
  });
}

export function pendingChatMessages(chatId: Identifier): ChatMessageEntry[] {
  return queuedEntriesOf<ChatMessageEntry>(CHAT_ENTRY).filter((entry) => sameId(entry.chatId, chatId));
}

/**
 * Sends the queued messages of one chat through the chats page's own send operation; each message
 * refused for good leaves the queue and is told to `onRefused`.
 */
export async function flushChatMessages(
  chatId: Identifier,
  send: (text: string, clientMessageId: string) => Promise<unknown>,
  onRefused?: (entry: ChatMessageEntry, failure: unknown) => void,
): Promise<string[]> {
  const sent: string[] = [];
  for (const entry of pendingChatMessages(chatId)) {
    const refused = await finalRefusalOf(() => send(entry.text, entry.clientMessageId || entry.id));
    removeOutboxEntry(entry.id);
    if (refused) onRefused?.(entry, refused.failure);
    else sent.push(entry.id);
  }
  return sent;
}
