// An open patient or support chat: its header, the thread, and the message box with quick replies.
import { Headphones, LoaderCircle, MessageCircle, UserRound } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { ChatInputBar } from './ChatInputBar';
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

/** The middle of the panel when there is nothing to list: an icon, a heading and a line. */
export function ThreadEmpty({ icon, heading, text }: { icon: ReactNode; heading?: string; text: string }) {
  return (
    <div className="chat-thread-empty">
      {icon}
      {heading && <h3>{heading}</h3>}
      <p>{text}</p>
    </div>
  );
}

export function ChatThread(props: ChatThreadProps) {
  const { support, messages, loading } = props;
  const messagesRef = useRef<HTMLDivElement>(null);
  useScrollToEnd(messagesRef, `${props.chatId}:${messages.length}`);

  let body: ReactNode;
  if (loading) {
    body = <ThreadEmpty icon={<LoaderCircle size={28} className="spin" aria-hidden="true" />} text={texts.loading} />;
  } else if (messages.length === 0) {
    body = <ThreadEmpty icon={<MessageCircle size={32} />} heading={texts.emptyHeading} text={texts.emptyHint} />;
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
      <ChatInputBar
        value={props.draft}
        onChange={props.onDraftChange}
        onSubmit={props.onSend}
        placeholder={texts.placeholder}
        maxLength={CHAT_MESSAGE_MAX_LENGTH}
        popover={<FaqPopover onChoose={props.onQuickReply} />}
        popoverOpen={props.popoverOpen}
        onTogglePopover={props.onTogglePopover}
        toggleTitle={texts.quickReplies}
        toggleLabel={texts.quickReplies}
        busy={props.sending}
      />
    </>
  );
}
