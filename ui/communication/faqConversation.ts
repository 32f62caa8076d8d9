// The assistant's conversation: a question is answered from the FAQ list a moment later, as if typed.
import { useCallback, useEffect, useRef, useState } from 'react';
import { faqAnswerFor } from './faq';

export interface FaqMessage {
  id: string;
  role: 'assistant' | 'user';
  text: string;
}

export const FAQ_GREETING: FaqMessage = {
  id: '1',
  role: 'assistant',
  text: 'أهلاً بك! أنا مساعد Kelvora الافتراضي. يمكنك سؤالي عن حجز المواعيد، تسجيل الدخول، أو الدفع.',
};

export const FAQ_ANSWER_DELAY_MS = 150;

function randomUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  // Outside a secure context randomUUID is missing; the same version-4 form from random bytes.
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Held by the chats page, so the conversation lasts as long as that page is shown. */
export function useFaqConversation() {
  const [messages, setMessages] = useState<FaqMessage[]>([FAQ_GREETING]);
  const timers = useRef(new Set<number>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) window.clearTimeout(timer);
      pending.clear();
    };
  }, []);

  /** Asks a question as given (untrimmed); one of white space only is ignored. Gives whether it was asked. */
  const ask = useCallback((question: string): boolean => {
    if (question.trim() === '') return false;
    const id = randomUuid();
    setMessages((shown) => [...shown, { id, role: 'user', text: question }]);
    const timer = window.setTimeout(() => {
      timers.current.delete(timer);
      setMessages((shown) => [...shown, { id: `${id}-answer`, role: 'assistant', text: faqAnswerFor(question) }]);
    }, FAQ_ANSWER_DELAY_MS);
    timers.current.add(timer);
    return true;
  }, []);

  return { messages, ask };
}
