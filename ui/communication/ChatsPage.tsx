// The chats page: patient chats and the support chat beside the open conversation, with the FAQ
// assistant and the user manual as two more entries of the side column. The list and the open chat
// are queries, polled every 8 and every 3 seconds; messages that cannot be sent wait in the Outbox
// and go out when the page sees the network again.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { MessageCircle, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { failureMessage } from '../core/failures';
import { enqueueChatMessage, flushChatMessages, pendingChatMessages, type ChatMessageEntry } from './queuedMessages';
import { createRetryBackoff } from '../core/offline/retryBackoff';
import { useRetryId } from '../core/offline/retryId';
import type { ChatsPageProps } from '../core/pageProps';
import { useShown } from '../core/useShown';
import { WhatsAppButton, useWhatsAppLauncher } from '../core/WhatsAppButton';
import { loadChats, loadMessages, openPatientChat, openSupportChat, sendMessage } from './api';
import { ChatSidePanel } from './ChatSidePanel';
import { ChatThread, ThreadEmpty, type DrawnMessage } from './ChatThread';
import {
  FAQ_ASSISTANT,
  USER_MANUAL,
  chatCounterpart,
  deskUid,
  isChatNetworkFailure,
  isOwnMessage,
  isServerChat,
  isSupportChat,
  makeClientMessageId,
  threadMessages,
  withChatInFront,
  type Chat,
} from './chats';
import { FaqAssistant } from './FaqAssistant';
import { useFaqConversation } from './faqConversation';
import { UserManual } from './UserManual';

const texts = {
  heading: 'الدردشة',
  intro: 'تواصل مع الدعم الفني، وتابع محادثات المرضى المسجلين من نفس لوحة العمل.',
  refresh: 'تحديث',
  offline: 'أنت بدون اتصال. الرسائل الجديدة ستُرسل عند عودة الإنترنت.',
  waiting: (count: number) => `${count} رسالة بانتظار المزامنة`,
  nothingOpen: 'اختر محادثة',
  nothingOpenHint: 'افتح الدعم الفني أو محادثة مريض مسجل لمتابعة الرسائل من الكمبيوتر.',
  listFailed: 'تعذر تحميل المحادثات',
  messagesFailed: 'تعذر تحميل الرسائل',
  peerFailed: 'تعذر فتح محادثة المريض',
  supportFailed: 'تعذر فتح محادثة الدعم الفني',
  savedOffline: 'لا يوجد اتصال حالياً. تم حفظ الرسالة وستُرسل تلقائياً عند عودة الإنترنت.',
  sendFailed: 'تعذر إرسال الرسالة',
  whatsApp: 'واتساب',
  whatsAppTitle: 'التواصل عبر واتساب',
};

// The chat header's WhatsApp button has one busy state for the whole page.
const WHATSAPP_KEY = 'open-chat';

export const CHAT_LIST_POLL_MS = 8_000;
export const OPEN_CHAT_POLL_MS = 3_000;

export const CHATS_QUERY_KEY = ['chats'] as const;
/** One key per chat: an answer about a chat the desk has left is never shown in the one opened after it. */
export const chatMessagesKey = (chatId: string) => ['chat-messages', chatId] as const;

// The page's reads: asked for on every opening and poll, tried once (the next poll is the retry),
// made whatever the browser says of the network (a failure is told on the error line), and kept on
// the device only while the page shows them.
const PAGE_READS = {
  retry: false,
  staleTime: 0,
  gcTime: 0,
  networkMode: 'always',
  refetchOnWindowFocus: false,
  refetchOnReconnect: false,
  refetchIntervalInBackground: true,
} as const;

function isServerChatId(id: string): boolean {
  return isServerChat({ id, type: '' });
}

export function ChatsPage({ workspace }: ChatsPageProps) {
  const queryClient = useQueryClient();
  const [chosenChat, setChosenChat] = useState<Chat | null>(null);
  const [queued, setQueued] = useState<ChatMessageEntry[]>([]);
  const [draft, setDraft] = useState('');
  const [refreshing, setRefreshing] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const [online, setOnline] = useState(() => navigator.onLine);
  const [popoverOpen, setPopoverOpen] = useState(false);
  const faq = useFaqConversation();
  const whatsApp = useWhatsAppLauncher();
  const resetWhatsApp = whatsApp.reset;

  // The chat open right now, for answers that arrive after the desk has moved on to another one.
  const openChatId = useRef('');
  // The id of the message being sent, kept while the same text is sent again after a failure.
  const messageId = useRetryId();
  // Flushes run one after another, so no queued message is sent by two of them at once.
  const flushChain = useRef<Promise<void>>(Promise.resolve());
  const lastPeerRequest = useRef('');
  const shown = useShown();

  // Chats opened here, each with the number of list requests made before it was opened: until a
  // request made after the opening answers, the chat stands in front of the list as it was opened.
  const listRequests = useRef(0);
  const [openedHere, setOpenedHere] = useState<ReadonlyArray<{ chat: Chat; after: number }>>([]);
  const keepOpenedHere = useCallback((chat: Chat) => {
    const after = listRequests.current;
    setOpenedHere((kept) => [...kept.filter((entry) => entry.chat.id !== chat.id), { chat, after }]);
  }, []);

  // The list, in the server's order, with the number of the request it answers: now, then every
  // 8 seconds while the page is shown.
  const chatList = useQuery({
    ...PAGE_READS,
    queryKey: CHATS_QUERY_KEY,
    refetchInterval: CHAT_LIST_POLL_MS,
    queryFn: async ({ signal }) => {
      const asked = ++listRequests.current;
      setError('');
      try {
        return { list: await loadChats(), asked };
      } catch (failure) {
        if (!signal.aborted) setError(failureMessage(failure) || texts.listFailed);
        throw failure;
      }
    },
  });
  const chats = useMemo(() => {
    const answered = chatList.data ?? { list: [], asked: 0 };
    let list = answered.list;
    for (const { chat, after } of openedHere) {
      if (after >= answered.asked) list = withChatInFront(list, chat);
    }
    return list;
  }, [chatList.data, openedHere]);
  const listLoading = refreshing || (chatList.isPending && chatList.isFetching);
  const reloadList = useCallback(() => queryClient.refetchQueries({ queryKey: CHATS_QUERY_KEY }), [queryClient]);
  const refreshList = () => {
    setRefreshing(true);
    void reloadList().finally(() => setRefreshing(false));
  };

  // The open chat as the latest list has it.
  const openChat = chosenChat && (chats.find((chat) => chat.id === chosenChat.id) ?? chosenChat);
  const openId = openChat?.id ?? '';

  // The open chat's messages, with the queue of the chat as it stood when they arrived: now, then
  // every 3 seconds; the timer starts over when another chat is opened.
  const threadQuery = useQuery({
    ...PAGE_READS,
    queryKey: chatMessagesKey(openId),
    enabled: isServerChatId(openId),
    refetchInterval: OPEN_CHAT_POLL_MS,
    // Every answer is a new snapshot, taken in unchanged: the queue beside it may have changed alone.
    structuralSharing: false,
    queryFn: async ({ queryKey: [, chatId] }) => {
      setError('');
      try {
        const messages = await loadMessages(chatId);
        return { messages, queued: pendingChatMessages(chatId) };
      } catch (failure) {
        if (openChatId.current === chatId) setError(failureMessage(failure) || texts.messagesFailed);
        throw failure;
      }
    },
  });
  const messages = threadQuery.data?.messages;
  const messagesLoading = threadQuery.isPending && threadQuery.isFetching;
  const reloadThread = useCallback(
    (chatId: string) => queryClient.refetchQueries({ queryKey: chatMessagesKey(chatId) }),
    [queryClient],
  );
  // Messages and the queue change together, so a message just sent is never drawn in neither.
  const [threadSeen, setThreadSeen] = useState(threadQuery.data);
  if (threadQuery.data !== threadSeen) {
    setThreadSeen(threadQuery.data);
    if (threadQuery.data) setQueued(threadQuery.data.queued);
  }

  const showChat = useCallback(
    (chat: Chat) => {
      openChatId.current = chat.id;
      setChosenChat(chat);
      setQueued(isServerChat(chat) ? pendingChatMessages(chat.id) : []);
      setPopoverOpen(false);
      resetWhatsApp();
      // The chat already open is read again; another one is read as its query starts.
      void queryClient.invalidateQueries({ queryKey: chatMessagesKey(chat.id) });
    },
    [queryClient, resetWhatsApp],
  );

  useEffect(() => {
    const goneOnline = () => setOnline(true);
    const goneOffline = () => setOnline(false);
    window.addEventListener('online', goneOnline);
    window.addEventListener('offline', goneOffline);
    return () => {
      window.removeEventListener('online', goneOnline);
      window.removeEventListener('offline', goneOffline);
    };
  }, []);

  // Every message goes out through the chat's queue, one flush after another, so messages leave in
  // the order they were written whatever their answers do. `typed`: the flush carries a message the
  // desk has just written, and its outcome is told on the error line; a flush of older messages only
  // writes its failure to the console.
  const typedFlushes = useRef(0);
  const flushLater = useRef<(chatId: string) => void>(() => {});
  // Left behind by a failure while the network is there, queued messages are sent again on their own.
  const [retryFlush] = useState(() =>
    createRetryBackoff(() => {
      const chatId = openChatId.current;
      if (navigator.onLine && isServerChatId(chatId)) flushLater.current(chatId);
    }),
  );
  useEffect(() => () => retryFlush.reset(), [retryFlush]);

  const flushQueued = useCallback(
    (chatId: string, typed = false) => {
      if (typed) {
        typedFlushes.current += 1;
        setSending(true);
      }
      flushChain.current = flushChain.current.then(async () => {
        let threadBroughtQueue = false;
        try {
          const sent = await flushChatMessages(
            chatId,
            (text, clientMessageId) => sendMessage(chatId, text, clientMessageId),
            (entry, failure) => {
              // Refused for good: the text goes back into the box (unless the desk is writing
              // another), with the reason, and sent again it is the same message.
              if (openChatId.current !== chatId) return;
              setError(failureMessage(failure) || texts.sendFailed);
              messageId.idFor(`${chatId}\n${entry.text}`, () => entry.clientMessageId || entry.id);
              setDraft((current) => (current.trim() === '' ? entry.text : current));
            },
          );
          retryFlush.reset();
          if (sent.length > 0) {
            const reloadedFrom = Date.now();
            await Promise.all([reloadThread(chatId), reloadList()]);
            // The reloaded messages came with the queue as it stands now: both are drawn together.
            threadBroughtQueue = (queryClient.getQueryState(chatMessagesKey(chatId))?.dataUpdatedAt ?? 0) >= reloadedFrom;
          }
        } catch (failure) {
          console.error('[ChatsView] flushChatOutbox:', failure);
          const noNetwork = !navigator.onLine || isChatNetworkFailure(failure);
          if (typed && openChatId.current === chatId) setError(noNetwork ? texts.savedOffline : failureMessage(failure) || texts.sendFailed);
          if (navigator.onLine) retryFlush.schedule();
        } finally {
          // Messages refused for good have left the queue as well, sent or not.
          if (openChatId.current === chatId && !threadBroughtQueue) setQueued(pendingChatMessages(chatId));
          if (typed) {
            typedFlushes.current -= 1;
            if (typedFlushes.current === 0) setSending(false);
          }
        }
      });
    },
    [queryClient, reloadThread, reloadList, messageId, retryFlush],
  );
  useLayoutEffect(() => {
    flushLater.current = flushQueued;
  });

  // Queued messages of the open chat go out when the chat is opened and when the network returns.
  useEffect(() => {
    retryFlush.reset();
    if (online && isServerChatId(openId)) flushQueued(openId);
  }, [openId, online, flushQueued, retryFlush]);

  // A patient chat asked for through the address (the board's "chat with the patient"), once per request.
  const [searchParams] = useSearchParams();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const peerUid = searchParams.get('peerUid') ?? '';
  const peerName = searchParams.get('peerName') ?? '';
  useEffect(() => {
    if (!peerUid) return;
    const key = `${peerUid}:${peerName}`;
    if (key === lastPeerRequest.current) return;
    lastPeerRequest.current = key;
    setError('');
    openPatientChat(peerUid).then(
      (opened) => {
        // The desk has left the page meanwhile: it must not be brought back to it.
        if (!shown.current) return;
        const chat = peerName
          ? { ...opened, participantNames: { ...opened.participantNames, [peerUid]: peerName } }
          : opened;
        keepOpenedHere(chat);
        showChat(chat);
        navigate(pathname, { replace: true });
      },
      (failure: unknown) => setError(failureMessage(failure) || texts.peerFailed),
    );
  }, [peerUid, peerName, pathname, navigate, showChat, keepOpenedHere, shown]);

  const openSupport = useCallback(async () => {
    setError('');
    try {
      const chat = await openSupportChat();
      keepOpenedHere(chat);
      showChat(chat);
    } catch (failure) {
      setError(failureMessage(failure) || texts.supportFailed);
    }
  }, [showChat, keepOpenedHere]);

  // A message leaves the box as soon as it is written: kept in the queue, shown as waiting, and sent
  // behind every message written before it, even while an earlier send or its reload still runs.
  const send = useCallback(() => {
    const text = draft.trim();
    const chat = openChat;
    if (text === '' || !isServerChat(chat)) return;
    setError('');
    // A message refused and written again unchanged is the same message: it keeps its id, so the
    // service stores it at most once. A message queued frees the id for the next one.
    const clientMessageId = messageId.idFor(`${chat.id}\n${text}`, () => makeClientMessageId(chat.id));
    try {
      enqueueChatMessage(chat.id, text, deskUid(workspace), clientMessageId);
    } catch (storageFailure) {
      // Not even kept on this computer: sent straight away, behind the others, and left in the box
      // until the service has it.
      flushChain.current = flushChain.current.then(async () => {
        try {
          await sendMessage(chat.id, text, clientMessageId);
          messageId.release();
          setDraft((current) => (current.trim() === text ? '' : current));
          await Promise.all([reloadThread(chat.id), reloadList()]);
        } catch (failure) {
          setError(failureMessage(failure) || failureMessage(storageFailure) || texts.sendFailed);
        }
      });
      return;
    }
    messageId.release();
    setDraft('');
    setQueued(pendingChatMessages(chat.id));
    flushQueued(chat.id, true);
  }, [draft, openChat, workspace, reloadThread, reloadList, flushQueued, messageId]);

  const drawn = useMemo<DrawnMessage[]>(() => {
    if (!isServerChat(openChat)) return [];
    return threadMessages(messages ?? [], queued).map((message) => ({
      ...message,
      mine: isOwnMessage(message, openChat, workspace),
    }));
  }, [messages, queued, openChat, workspace]);

  // Every message waits in the queue while it is being sent; the count speaks only of messages left
  // waiting once no send runs (each message shows its own mark meanwhile).
  const bannerShown = openChat !== null && openChat.id !== FAQ_ASSISTANT.id && (!online || (queued.length > 0 && !sending));

  let thread;
  if (openChat === null) {
    thread = <ThreadEmpty icon={<MessageCircle size={32} />} heading={texts.nothingOpen} text={texts.nothingOpenHint} />;
  } else if (openChat.id === USER_MANUAL.id) {
    thread = <UserManual />;
  } else if (openChat.id === FAQ_ASSISTANT.id) {
    thread = <FaqAssistant messages={faq.messages} ask={faq.ask} />;
  } else {
    const counterpart = chatCounterpart(openChat, workspace);
    thread = (
      <ChatThread
        chatId={openChat.id}
        support={isSupportChat(openChat)}
        title={counterpart.name}
        headerAction={
          !isSupportChat(openChat) && counterpart.phone ? (
            <WhatsAppButton
              label={texts.whatsApp}
              title={texts.whatsAppTitle}
              busy={whatsApp.busyKey !== null}
              onClick={() => void whatsApp.launch(WHATSAPP_KEY, counterpart.phone)}
            />
          ) : undefined
        }
        messages={drawn}
        loading={messagesLoading}
        draft={draft}
        onDraftChange={setDraft}
        sending={sending}
        onSend={send}
        popoverOpen={popoverOpen}
        onTogglePopover={() => setPopoverOpen((open) => !open)}
        onQuickReply={(entry) => {
          setDraft(entry.answer);
          setPopoverOpen(false);
        }}
      />
    );
  }

  return (
    <section className="chat-page">
      <div className="page-heading">
        <div>
          <h1>{texts.heading}</h1>
          <p className="muted">{texts.intro}</p>
        </div>
        <button type="button" className="btn btn-ghost" onClick={refreshList}>
          <RefreshCw size={18} />
          {texts.refresh}
        </button>
      </div>

      {error && (
        <div className="chat-error" role="alert">
          {error}
        </div>
      )}
      {bannerShown && (
        <div className="chat-offline-banner" role="status">
          {online ? texts.waiting(queued.length) : texts.offline}
        </div>
      )}

      <div className="chat-workspace">
        <ChatSidePanel
          workspace={workspace}
          chats={chats}
          openChat={openChat}
          loading={listLoading}
          onOpenSupport={() => void openSupport()}
          onOpen={showChat}
        />
        <section className={`glass-panel chat-thread-panel${openChat?.id === USER_MANUAL.id ? ' is-manual' : ''}`}>
          {thread}
        </section>
      </div>
    </section>
  );
}
