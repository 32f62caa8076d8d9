// The quick FAQ assistant: a canned-answer conversation drawn in the chats page's thread panel.
import { BookOpen, Send } from 'lucide-react';
import { useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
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
  send: 'إرسال',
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

  const submit = (event: FormEvent) => {
    event.preventDefault();
    askQuestion(draft);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      askQuestion(draft);
    }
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
      <form className="chat-input-bar" onSubmit={submit}>
        {popoverOpen && (
          <FaqPopover
            onChoose={(entry) => {
              setPopoverOpen(false);
              askQuestion(entry.shortTitle);
            }}
          />
        )}
        <textarea
          value={draft}
          placeholder={texts.placeholder}
          maxLength={FAQ_QUESTION_MAX_LENGTH}
          rows={2}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="chat-input-actions">
          <button
            type="button"
            className={`btn btn-ghost${popoverOpen ? ' is-active' : ''}`}
            title={texts.popoverTitle}
            aria-label={texts.popoverLabel}
            aria-expanded={popoverOpen}
            onClick={() => setPopoverOpen((open) => !open)}
          >
            <BookOpen size={18} />
          </button>
          <button type="submit" className="btn btn-primary" disabled={draft.trim() === ''}>
            <Send size={18} />
            {texts.send}
          </button>
        </div>
      </form>
    </>
  );
}
