// The list of prepared answers: the assistant asks the chosen question, a chat pastes its answer.
import { FAQ_ENTRIES, titledEntries, type FaqEntry } from './faq';

const texts = {
  heading: 'إجابات جاهزة (الأسئلة الشائعة)',
};

const offered = titledEntries(FAQ_ENTRIES);

/** The owner closes the popover when it is handed an entry. */
export function FaqPopover({ onChoose }: { onChoose: (entry: FaqEntry) => void }) {
  return (
    <div className="faq-popover glass-panel">
      <div className="faq-popover-header">{texts.heading}</div>
      <div className="faq-popover-list">
        {offered.map((entry) => (
          <button key={entry.shortTitle} type="button" className="faq-item-btn" onClick={() => onChoose(entry)}>
            <strong>{entry.shortTitle}</strong>
            <span>{entry.answer}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
