// The quick FAQ assistant: a canned-answer conversation drawn in the chats page's thread panel.
import { BookOpen } from 'lucide-react';
import { useRef, useState } from 'react';
import { ChatInputBar } from './ChatInputBar';
import { FAQ_ENTRIES, titledEntries } from './faq';
import type { FaqMessage } from './faqConversation';
import { FaqPopover } from './FaqPopover';
import { useScrollToEnd } from './scrollToEnd';

const texts = {
  heading: 'مساعدة سريعة',
  subheading: 'مساعدك الذكي للإجابة على أسئلة المرضى المتكررة',
  placeholder: 'ابحث عن سؤال شائع (مثلاً: كيف أحجز؟)...',
  popoverTitle: 'الأسئلة الجاهزة',
  popoverLabel: 'عرض الأسئلة الجاهزة',
};

export const FAQ_QUESTION_MAX_LENGTH = 500;

// Entries 2 to 7 of the list, those with a title.
const suggestions = titledEntries(FAQ_ENTRIES.slice(1, 7));

export interface FaqAssistantProps {
  messages: FaqMessage[];
  ask: (question: string) => boolean;
}

export function FaqAssistant({ messages, ask }: FaqAssistantProps) {
  const [draft, setDraft] = useState('');
  const [popoverOpen, setPopoverOpen] = useState(false);
  const messagesRef = useRef<HTMLDivElement>(null);
  useScrollToEnd(messagesRef, String(messages.length));

  const askQuestion = (question: string) => {
    if (ask(question)) setDraft('');
  };

  const lastIsAssistant = messages[messages.length - 1]?.role === 'assistant';

  return (
    <>
      <div className="chat-thread-header">
        <span className="chat-avatar is-support">
          <BookOpen size={20} />
        </span>
        <div>
          <h3>{texts.heading}</h3>
          <p className="muted">{texts.subheading}</p>
        </div>
      </div>
      <div className="chat-messages" ref={messagesRef}>
        {messages.map((message) => (
          <div key={message.id} className={`message-row ${message.role === 'user' ? 'mine' : 'theirs'}`}>
            <div className={`message-bubble${message.role === 'assistant' ? ' is-assistant' : ''}`}>{message.text}</div>
          </div>
        ))}
      </div>
      {lastIsAssistant && (
        <div className="faq-suggestions">
          {suggestions.map((entry) => (
            <button
              key={entry.shortTitle}
              type="button"
              className="btn btn-ghost faq-suggestion"
              onClick={() => askQuestion(entry.shortTitle)}
            >
              {entry.shortTitle}
            </button>
          ))}
        </div>
      )}
      <ChatInputBar
        value={draft}
        onChange={setDraft}
        onSubmit={() => askQuestion(draft)}
        placeholder={texts.placeholder}
        maxLength={FAQ_QUESTION_MAX_LENGTH}
        popover={
          <FaqPopover
            onChoose={(entry) => {
              setPopoverOpen(false);
              askQuestion(entry.shortTitle);
            }}
          />
        }
        popoverOpen={popoverOpen}
        onTogglePopover={() => setPopoverOpen((open) => !open)}
        toggleTitle={texts.popoverTitle}
        toggleLabel={texts.popoverLabel}
      />
    </>
  );
}
