// The built-in FAQ: prepared answers for the questions clinics hear most, matched by plain word
// search. The list's order decides which entry answers when several match.
import faqEntries from './faqEntries.json';

export interface FaqEntry {
  /** The question's short title, shown on buttons. */
  shortTitle: string;
  /** Words and phrases that select this entry when one of them occurs in a question. */
  terms: string[];
  /** The prepared answer; its line breaks are shown as they are. */
  answer: string;
}

export const FAQ_ENTRIES: readonly FaqEntry[] = faqEntries;

export const NO_FAQ_LIST_ANSWER = 'عذرًا، لا تتوفر إجابة في الوقت الحالي.';
export const NO_MATCH_ANSWER =
  'لا أملك إجابة مؤكدة. لا أرى بيانات حسابك ولا أستطيع تعديل موعدك. يرجى التواصل مع الدعم الفني.';

// Tanween, fatha, damma, kasra, shadda and sukun.
const VOWEL_MARKS = /[\u064B-\u0652]/g;
// Alef with hamza above, with hamza below, and with madda.
const ALEF_FORMS = /[أإآ]/g;

/**
 * The text as questions and terms are compared: Latin capitals made small, vowel and doubling marks
 * removed, and the hamza and madda forms of alef written as a bare alef. No other letter is folded.
 */
export function normalizeFaqText(text: string | null | undefined): string {
  return (text ?? '')
    .replace(/[A-Z]/g, (letter) => letter.toLowerCase())
    .replace(VOWEL_MARKS, '')
    .replace(ALEF_FORMS, 'ا');
}

/** The answer of the first entry with a term found anywhere in the question (no word boundaries). */
export function faqAnswerFor(question: string, entries: readonly FaqEntry[] = FAQ_ENTRIES): string {
  if (entries.length === 0) return NO_FAQ_LIST_ANSWER;
  const asked = normalizeFaqText(question);
  for (const entry of entries) {
    const matches = entry.terms.some((term) => {
      const normalized = normalizeFaqText(term);
      // A term made only of marks would match every question; it selects nothing instead.
      return normalized !== '' && asked.includes(normalized);
    });
    if (matches) return entry.answer;
  }
  return NO_MATCH_ANSWER;
}

/** The entries offered as buttons: those with a short title, in the list's order. */
export function titledEntries(entries: readonly FaqEntry[] = FAQ_ENTRIES): FaqEntry[] {
  return entries.filter((entry) => entry.shortTitle !== '');
}
