import { describe, expect, it } from 'vitest';
import { FAQ_ENTRIES, NO_FAQ_LIST_ANSWER, NO_MATCH_ANSWER, faqAnswerFor, normalizeFaqText } from './faq';

const answerOf = (entryNumber: number) => FAQ_ENTRIES[entryNumber - 1].answer;

describe('the FAQ list', () => {
  it('holds the 26 entries in their order, each with a title, terms and an answer', () => {
    expect(FAQ_ENTRIES).toHaveLength(26);
    expect(FAQ_ENTRIES[0].shortTitle).toBe('مرحباً');
    expect(FAQ_ENTRIES[25].shortTitle).toBe('حسابات السكرتارية');
    for (const entry of FAQ_ENTRIES) {
      expect(entry.shortTitle).not.toBe('');
      expect(entry.terms.length).toBeGreaterThan(0);
      expect(entry.answer).not.toBe('');
    }
  });
});

describe('normalizeFaqText', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['HeLLo World', 'hello world'],
    // tanween, shadda, fatha, damma, kasra, sukun
    ['مرحباً شُكْرًا جزيلاً مُدَّة', 'مرحبا شكرا جزيلا مدة'],
    ['أهلاً إلغاء آيفون', 'اهلا الغاء ايفون'],
    // taa marbuta, haa, alef maqsura and yaa stay as they are
    ['تغطية تغطيه على علي', 'تغطية تغطيه على علي'],
    // only Latin capitals are folded
    ['ÉCOLE', 'École'],
  ])('%s → %s', (text, expected) => {
    expect(normalizeFaqText(text)).toBe(expected);
  });
});

describe('faqAnswerFor', () => {
  it.each([
    ['a term inside a longer word, before a later entry', 'أريد إلغاء حجزي', 2],
    ['cancelling without a booking term', 'كيف الغي الموعد؟', 3],
    ['hamza forms match the bare alef', 'أريد التأجيل', 4],
    ['tanween and shadda are ignored', 'عندي ألمٌ شدّيد', 11],
    ['madda alef matches the bare one', 'هل يوجد تطبيق آيفون', 19],
    ['Latin letters inside another English word', 'this app', 1],
    ['Latin capitals', 'BOOKING please', 2],
    ['the first entry wins', 'مرحبا، أريد حجز موعد', 1],
  ])('%s', (_case, question, entryNumber) => {
    expect(faqAnswerFor(question)).toBe(answerOf(entryNumber));
  });

  it.each([
    ['a word written with haa where the term has taa marbuta', 'تغطيه'],
    ['nothing known', 'ما الطقس اليوم'],
    ['an empty question', ''],
  ])('falls back for %s', (_case, question) => {
    expect(faqAnswerFor(question)).toBe(NO_MATCH_ANSWER);
  });

  it('answers with its own sentence when the list is empty', () => {
    expect(faqAnswerFor('حجز', [])).toBe(NO_FAQ_LIST_ANSWER);
  });

  // Asking an entry's title answers with the first entry that matches the title, not always itself.
  const titleAnswers: Record<number, number | 'none'> = {
    9: 5,
    26: 5,
    10: 4,
    12: 11,
    13: 2,
    21: 11,
    22: 11,
    24: 15,
    11: 'none',
    25: 'none',
  };
  it.each(FAQ_ENTRIES.map((entry, index) => [index + 1, entry.shortTitle] as const))(
    'the title of entry %i (%s)',
    (entryNumber, title) => {
      const expected = titleAnswers[entryNumber] ?? entryNumber;
      expect(faqAnswerFor(title)).toBe(expected === 'none' ? NO_MATCH_ANSWER : answerOf(expected));
    },
  );
});
