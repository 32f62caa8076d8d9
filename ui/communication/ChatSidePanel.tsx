// The chats page's side column: the support, assistant and manual cards, then the patient chats.
import { BookOpen, FileText, Headphones, LoaderCircle, MessageCircle, UserRound } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Workspace } from '../core/records';
import { FAQ_ASSISTANT, USER_MANUAL, chatCounterpart, chatTimeLabel, isSupportChat, type Chat } from './chats';

const texts = {
  supportTitle: 'الدعم الفني',
  supportHint: 'اكتب للدعم عند وجود مشكلة في المواعيد أو الحساب.',
  faqTitle: 'مساعدة سريعة',
  faqHint: 'إجابات جاهزة عن الأسئلة الشائعة للعيادة',
  manualTitle: 'دليل الاستخدام',
  manualHint: 'تعرف على ميزات المنصة وكيفية استخدامها',
  allChats: 'كل المحادثات',
  noChats: 'ستظهر هنا محادثات المرضى بعد فتح محادثة من تفاصيل الموعد أو من تطبيق المريض.',
  noMessages: 'لا توجد رسائل بعد',
};

export interface ChatSidePanelProps {
  workspace: Workspace;
  chats: Chat[];
  openChat: Chat | null;
  loading: boolean;
  onOpenSupport: () => void;
  onOpen: (chat: Chat) => void;
}

function activeClass(active: boolean): string {
  return active ? ' is-active' : '';
}

interface SideCardProps {
  active: boolean;
  onClick: () => void;
  icon: ReactNode;
  /** The icon's own ground, where a card sets one. */
  iconBackground?: string;
  title: string;
  line: string;
}

/** One of the fixed cards above the chat list. */
function SideCard({ active, onClick, icon, iconBackground, title, line }: SideCardProps) {
  return (
    <button type="button" className={`support-chat-card${activeClass(active)}`} onClick={onClick}>
      <span className="support-icon" style={iconBackground ? { background: iconBackground } : undefined}>
        {icon}
      </span>
      <span>
        <strong>{title}</strong>
        <small>{line}</small>
      </span>
    </button>
  );
}

export function ChatSidePanel({ workspace, chats, openChat, loading, onOpenSupport, onOpen }: ChatSidePanelProps) {
  const supportChat = chats.find((chat) => isSupportChat(chat));
  const patientChats = chats.filter((chat) => !isSupportChat(chat));
  const openId = openChat?.id;

  return (
    <aside className="glass-panel chat-list-panel">
      <SideCard
        active={isSupportChat(openChat)}
        onClick={onOpenSupport}
        icon={<Headphones size={22} />}
        title={texts.supportTitle}
        line={supportChat?.lastMessage || texts.supportHint}
      />
      <SideCard
        active={openId === FAQ_ASSISTANT.id}
        onClick={() => onOpen(FAQ_ASSISTANT)}
        icon={<BookOpen size={22} />}
        iconBackground="var(--primary)"
        title={texts.faqTitle}
        line={texts.faqHint}
      />
      <SideCard
        active={openId === USER_MANUAL.id}
        onClick={() => onOpen(USER_MANUAL)}
        icon={<FileText size={22} />}
        iconBackground="var(--success)"
        title={texts.manualTitle}
        line={texts.manualHint}
      />

      <div className="chat-section-title">
        <span>{texts.allChats}</span>
        {loading && <LoaderCircle size={18} className="spin" aria-hidden="true" />}
      </div>

      {patientChats.length === 0 && !loading ? (
        <div className="chat-empty-box">
          <MessageCircle size={32} />
          <p>{texts.noChats}</p>
        </div>
      ) : (
        <div className="chat-list">
          {patientChats.map((chat) => (
            <button
              key={chat.id}
              type="button"
              className={`chat-list-row${activeClass(chat.id === openId)}`}
              onClick={() => onOpen(chat)}
            >
              <span className="chat-avatar">
                <UserRound size={20} />
              </span>
              <span className="chat-row-body">
                <span className="chat-row-heading">
                  <strong>{chatCounterpart(chat, workspace).name}</strong>
                  <time>{chatTimeLabel(chat.lastMessageAt)}</time>
                </span>
                <span className="chat-last-message">{chat.lastMessage || texts.noMessages}</span>
              </span>
            </button>
          ))}
        </div>
      )}
    </aside>
  );
}
