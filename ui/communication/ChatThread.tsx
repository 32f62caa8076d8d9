// An open patient or support chat: its header, the thread, and the message box with quick replies.
import { BookOpen, Headphones, LoaderCircle, MessageCircle, Send, UserRound } from 'lucide-react';
import { useRef, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { messageTimeLabel, type ThreadMessage } from './chats';
import type { FaqEntry } from './faq';
import { FaqPopover } from './FaqPopover';
import { useScrollToEnd } from './scrollToEnd';

const texts = {
  unnamed: 'محادثة',
  supportLine: 'قناة الدعم الرسمية',
  patientLine: 'محادثة المريض مع العيادة',
  loading: 'جاري تحميل الرسائل...',
  emptyHeading: 'لا توجد رسائل بعد',
  emptyHint: 'ابدأ المحادثة من خلال إرسال أول رسالة.',
  pending: 'بانتظار الإرسال',
  placeholder: 'اكتب رسالة...',
  quickReplies: 'إجابات سريعة',
  send: 'إرسال',
};

export const CHAT_MESSAGE_MAX_LENGTH = 2000;

export interface DrawnMessage extends ThreadMessage {
  mine: boolean;
}

export interface ChatThreadProps {
  chatId: string;
  support: boolean;
  title: string;
  /** The WhatsApp button of a patient chat whose counterpart has a phone. */
  headerAction?: ReactNode;
  messages: DrawnMessage[];
  loading: boolean;
  draft: string;
  onDraftChange: (text: string) => void;
  sending: boolean;
  onSend: () => void;
  popoverOpen: boolean;
  onTogglePopover: () => void;
  onQuickReply: (entry: FaqEntry) => void;
}

export function ChatThread(props: ChatThreadProps) {
  const { support, messages, loading, draft, sending, popoverOpen } = props;
  const messagesRef = useRef<HTMLDivElement>(null);
  useScrollToEnd(messagesRef, `${props.chatId}:${messages.length}`);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSend();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // Enter sends; Shift and Enter is a new line.
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      props.onSend();
    }
  };

  let body: ReactNode;
  if (loading) {
    body = (
      <div className="chat-thread-empty">
        <LoaderCircle size={28} className="spin" aria-hidden="true" />
        <p>{texts.loading}</p>
      </div>
    );
  } else if (messages.length === 0) {
    body = (
      <div className="chat-thread-empty">
        <MessageCircle size={32} />
        <h3>{texts.emptyHeading}</h3>
        <p>{texts.emptyHint}</p>
      </div>
    );
  } else {
    body = messages.map((message) => (
      <div key={message.id} className={`message-row ${message.mine ? 'mine' : 'theirs'}`}>
        <div className="message-bubble">
          {message.text}
          <time>{messageTimeLabel(message.createdAt)}</time>
          {message.pending && <em className="message-pending">{texts.pending}</em>}
        </div>
      </div>
    ));
  }

  return (
    <>
      <div className="chat-thread-header">
        <span className={`chat-avatar${support ? ' is-support' : ''}`}>
          {support ? <Headphones size={20} /> : <UserRound size={20} />}
        </span>
        <div className="chat-thread-title">
          <h3>{props.title || texts.unnamed}</h3>
          <p className="muted">{support ? texts.supportLine : texts.patientLine}</p>
        </div>
        {props.headerAction}
      </div>
      <div className="chat-messages" ref={messagesRef}>
        {body}
      </div>
      <form className="chat-input-bar" onSubmit={submit}>
        {popoverOpen && <FaqPopover onChoose={props.onQuickReply} />}
        <textarea
          value={draft}
          placeholder={texts.placeholder}
          maxLength={CHAT_MESSAGE_MAX_LENGTH}
          rows={2}
          onChange={(event) => props.onDraftChange(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="chat-input-actions">
          <button
            type="button"
            className={`btn btn-ghost${popoverOpen ? ' is-active' : ''}`}
            title={texts.quickReplies}
            aria-label={texts.quickReplies}
            aria-expanded={popoverOpen}
            onClick={props.onTogglePopover}
          >
            <BookOpen size={18} />
          </button>
          <button type="submit" className="btn btn-primary" disabled={sending || draft.trim() === ''}>
            {sending ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : <Send size={18} />}
            {texts.send}
          </button>
        </div>
      </form>
    </>
  );
}
