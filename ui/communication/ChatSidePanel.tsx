// The chats page's side column: the support, assistant and manual cards, then the patient chats.
import { BookOpen, FileText, Headphones, LoaderCircle, MessageCircle, UserRound } from 'lucide-react';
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

export function ChatSidePanel({ workspace, chats, openChat, loading, onOpenSupport, onOpen }: ChatSidePanelProps) {
  const supportChat = chats.find((chat) => isSupportChat(chat));
  const patientChats = chats.filter((chat) => !isSupportChat(chat));
  const openId = openChat?.id;

  return (
    <aside className="glass-panel chat-list-panel">
      <button
        type="button"
        className={`support-chat-card${activeClass(isSupportChat(openChat))}`}
        onClick={onOpenSupport}
      >
        <span className="support-icon">
          <Headphones size={22} />
        </span>
        <span>
          <strong>{texts.supportTitle}</strong>
          <small>{supportChat?.lastMessage || texts.supportHint}</small>
        </span>
      </button>

      <button
        type="button"
        className={`support-chat-card${activeClass(openId === FAQ_ASSISTANT.id)}`}
        onClick={() => onOpen(FAQ_ASSISTANT)}
      >
        <span className="support-icon" style={{ background: 'var(--primary)' }}>
          <BookOpen size={22} />
        </span>
        <span>
          <strong>{texts.faqTitle}</strong>
          <small>{texts.faqHint}</small>
        </span>
      </button>

      <button
        type="button"
        className={`support-chat-card${activeClass(openId === USER_MANUAL.id)}`}
        onClick={() => onOpen(USER_MANUAL)}
      >
        <span className="support-icon" style={{ background: 'var(--success)' }}>
          <FileText size={22} />
        </span>
        <span>
          <strong>{texts.manualTitle}</strong>
          <small>{texts.manualHint}</small>
        </span>
      </button>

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
