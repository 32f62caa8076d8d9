// The matching patients, drawn as a window: only the cards in and near the visible part of the
// scrolling list exist, so a search that matches thousands of patients draws a few dozen cards,
// while the list keeps its full height and every patient is reached by scrolling. Cards have one
// fixed height (the stylesheet's `history-patient-card`), which makes each card's place a product.
import { UserRound } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type UIEvent } from 'react';
import type { PatientEntry } from './patientHistory';

/** Card height plus the gap below it, in pixels; must match the stylesheet. */
export const PATIENT_ROW_PX = 96;
const PATIENT_GAP_PX = 12;
/** Cards drawn beyond each edge of the visible part, so that scrolling shows no blank. */
const OVERSCAN = 6;
/** Assumed height of the list before it has been measured (and where nothing can be measured). */
const FALLBACK_VIEW_PX = 720;

const texts = {
  noPhone: 'لا يوجد رقم',
  visits: ' زيارة',
};

function PatientCard(props: { patient: PatientEntry; selected: boolean; onSelect: (key: string) => void }) {
  const { patient, selected, onSelect } = props;
  return (
    <button
      type="button"
      className={selected ? 'history-patient-card is-selected' : 'history-patient-card'}
      aria-pressed={selected}
      onClick={() => onSelect(patient.key)}
    >
      <span className="history-patient-text">
        <strong>
          <UserRound size={18} aria-hidden="true" />
          <span>{patient.name}</span>
        </strong>
        <span className="muted">{patient.phone ? <bdi dir="ltr">{patient.phone}</bdi> : texts.noPhone}</span>
      </span>
      <span className={`status-pill ${selected ? 'status-completed' : 'status-confirmed'}`}>
        {`${patient.count}${texts.visits}`}
      </span>
    </button>
  );
}

export function PatientList(props: {
  patients: PatientEntry[];
  selectedKey: string | null;
  onSelect: (key: string) => void;
  /** A new value (the search text) brings the list back to its top. */
  resetKey: string;
}) {
  const { patients, selectedKey, onSelect, resetKey } = props;
  const listRef = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState({ resetKey, top: 0 });
  const [viewHeight, setViewHeight] = useState(FALLBACK_VIEW_PX);

  let top = scroll.top;
  if (scroll.resetKey !== resetKey) {
    top = 0;
    setScroll({ resetKey, top: 0 });
  }

  useLayoutEffect(() => {
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [resetKey]);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => setViewHeight(list.clientHeight || FALLBACK_VIEW_PX);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    return () => observer.disconnect();
  }, []);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    setScroll({ resetKey, top: event.currentTarget.scrollTop });
  };

  const total = patients.length;
  const maxTop = Math.max(0, total * PATIENT_ROW_PX - viewHeight);
  const shownTop = Math.min(top, maxTop);
  const first = Math.max(0, Math.floor(shownTop / PATIENT_ROW_PX) - OVERSCAN);
  const last = Math.min(total, Math.ceil((shownTop + viewHeight) / PATIENT_ROW_PX) + OVERSCAN);

  return (
    <div className="history-patient-list" ref={listRef} onScroll={onScroll}>
      <div
        className="history-patient-window"
        style={{
          height: total === 0 ? 0 : total * PATIENT_ROW_PX - PATIENT_GAP_PX,
          paddingTop: first * PATIENT_ROW_PX,
        }}
      >
        {patients.slice(first, last).map((patient) => (
          <PatientCard key={patient.key} patient={patient} selected={patient.key === selectedKey} onSelect={onSelect} />
        ))}
      </div>
    </div>
  );
}
