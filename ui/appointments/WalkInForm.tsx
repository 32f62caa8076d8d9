// Booking a visitor at the desk: confirmed at once, offered the details of earlier visits while the
// phone or name is typed, and queued in the Outbox when the service cannot be reached.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { toast } from 'react-toastify';
import { DEFAULT_FAILURE_SENTENCE, isNetworkFailure } from '../core/errors';
import { failureMessage } from '../core/failures';
import { WALK_IN_ENTRY, enqueueWalkIn } from './outboxKinds';
import { failureStatus } from '../core/offline/outbox';
import { recordRefusal } from '../core/offline/refusals';
import { useRetryId } from '../core/offline/retryId';
import type { WalkInBody } from '../core/offline/optimistic';
import type { QueueingPageProps } from '../core/pageProps';
import { useShown } from '../core/useShown';
import { clinicsOf, idText } from '../core/records';
import { fetchPatientSuggestions, sendWalkIn, type PatientSuggestion } from './api';
import { DialogLayer } from './DialogLayer';
import {
  SUGGESTION_DELAY_MS,
  SUGGESTION_MIN_LENGTH,
  buildWalkInBody,
  fillFromSuggestion,
  walkInValuesFrom,
  makeWalkInRequestId,
  suggestionQuery,
  type WalkInValues,
} from './walkIn';

export const walkInTexts = {
  title: 'إضافة حجز زائر',
  name: 'اسم الزائر',
  phone: 'رقم الهاتف (مطلوب)',
  age: 'العمر',
  gender: 'الجنس',
  genderNone: 'غير محدد',
  male: 'ذكر',
  female: 'أنثى',
  clinic: 'العيادة',
  chooseClinic: 'اختر العيادة...',
  date: 'التاريخ',
  time: 'الوقت',
  notes: 'ملاحظات الزائر',
  notesPlaceholder: 'سبب الزيارة أو أي تفاصيل مهمة للطبيب...',
  cancel: 'إلغاء',
  // Once the booking has left, the form can only be closed: nothing can call it back.
  closeWhileSending: 'إغلاق',
  leavingNote:
    'الحجز في طريقه إلى الخادم، والإغلاق لا يلغيه: سيظهر في التقويم عند وصوله، أو يُحفظ ليُرسل لاحقاً إن انقطع الاتصال. لإلغائه بعد ذلك استخدم «إلغاء الموعد».',
  submit: 'إضافة موعد',
  submitting: 'جاري الإضافة...',
  searching: 'جاري البحث عن زيارات سابقة...',
  searchFailed: 'تعذر البحث عن زائر سابق.',
  filled: 'تم تعبئة بيانات الزائر من آخر زيارة.',
  savedOffline: 'تم حفظ حجز الزائر بدون إنترنت. سيظهر في التقويم وسيتم إرساله تلقائياً عند عودة الاتصال.',
};
const texts = walkInTexts;

export type WalkInFormProps = Omit<QueueingPageProps, 'pendingActions'> & {
  onClose: () => void;
  /** A refused booking to start from. */
  draft?: WalkInBody;
};

type SearchFields = Pick<WalkInValues, 'patientName' | 'patientPhone'>;

/** Earlier visitors for the name or phone being typed: one request per pause, the latest text wins. */
function usePatientSuggestions() {
  const [suggestions, setSuggestions] = useState<PatientSuggestion[]>([]);
  const [searching, setSearching] = useState(false);
  const [hint, setHint] = useState('');
  const pending = useRef<{ timer?: ReturnType<typeof setTimeout>; controller?: AbortController }>({});

  const stop = useCallback(() => {
    clearTimeout(pending.current.timer);
    pending.current.controller?.abort();
  }, []);

  useEffect(() => stop, [stop]);

  const restart = useCallback(
    (fields: SearchFields) => {
      stop();
      const query = suggestionQuery(fields);
      if (query.length < SUGGESTION_MIN_LENGTH || !navigator.onLine) {
        setSuggestions([]);
        setHint('');
        setSearching(false);
        return;
      }
      const controller = new AbortController();
      pending.current = {
        controller,
        timer: setTimeout(async () => {
          setSearching(true);
          try {
            const found = await fetchPatientSuggestions(query, controller.signal);
            // An answer to an older text never replaces the list of a newer one.
            if (controller.signal.aborted) return;
            setSuggestions(found);
            setHint('');
          } catch (failure) {
            if (controller.signal.aborted) return;
            console.error('The search for earlier visitors failed', failure);
            setSuggestions([]);
            setHint(failureMessage(failure) || texts.searchFailed);
          } finally {
            setSearching(false);
          }
        }, SUGGESTION_DELAY_MS),
      };
    },
    [stop],
  );

  const chosen = useCallback(() => {
    setSuggestions([]);
    setHint(texts.filled);
  }, []);

  return { suggestions, searching, hint, restart, chosen };
}

export function WalkInForm({ workspace, refresh, onPendingActionsChange, onClose, draft }: WalkInFormProps) {
  const [values, setValues] = useState(() => walkInValuesFrom(workspace, draft));
  const [busy, setBusy] = useState(false);
  const requestId = useRetryId();
  const search = usePatientSuggestions();
  // The desk may close the form while its booking is on its way and open the next one: the answer
  // then belongs to a form that is gone, and must not close (or speak for) the one being filled.
  const shown = useShown();
  // Every opening looks up the visitor already in the form, as typing would: a form filled from a
  // refused booking offers the visitor's earlier record at once.
  const [openedWith] = useState(values);
  const startSearch = search.restart;
  useEffect(() => startSearch(openedWith), [startSearch, openedWith]);

  const update = (field: keyof WalkInValues, value: string) => {
    const next = { ...values, [field]: value };
    setValues(next);
    if (field === 'patientName' || field === 'patientPhone') search.restart(next);
  };

  const choose = (suggestion: PatientSuggestion) => {
    const next = fillFromSuggestion(values, suggestion);
    setValues(next);
    search.chosen();
    if (next.patientName !== values.patientName || next.patientPhone !== values.patientPhone) search.restart(next);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    // One request id per booking: submitting the same details again (after a failure whose outcome
    // the desk cannot know) reuses it, so the service stores the booking at most once; changed
    // details are a new booking. The queued entry and every replay carry the same id.
    const details = buildWalkInBody(values, workspace, '');
    const body = { ...details, clientRequestId: requestId.idFor(JSON.stringify(details), makeWalkInRequestId) };
    const queue = () => {
      try {
        enqueueWalkIn(body, workspace);
      } catch (failure) {
        toast.error(failureMessage(failure) || DEFAULT_FAILURE_SENTENCE);
        return;
      }
      onPendingActionsChange();
      toast.info(texts.savedOffline);
      if (shown.current) onClose();
    };
    // A refusal of a booking whose form was closed meanwhile is kept for the refusal card, which
    // offers to book it again; the typed details are not lost with the form.
    const refused = (failure: unknown) => {
      const message = failureMessage(failure) || DEFAULT_FAILURE_SENTENCE;
      toast.error(message);
      if (shown.current) return;
      recordRefusal({
        id: `walkin-${body.clientRequestId}`,
        type: WALK_IN_ENTRY,
        patientName: body.patientName,
        appointmentDate: body.appointmentDate,
        appointmentTime: body.appointmentTime,
        message,
        status: failureStatus(failure) ?? 0,
        walkIn: body,
      });
      onPendingActionsChange();
    };
    if (!navigator.onLine) {
      queue();
    } else {
      try {
        await sendWalkIn(body);
        void refresh();
        if (shown.current) onClose();
      } catch (failure) {
        console.error('The walk-in booking failed', failure);
        if (isNetworkFailure(failure)) queue();
        else refused(failure);
      }
    }
    if (shown.current) setBusy(false);
  };

  const showSuggestions = search.searching || search.hint !== '' || search.suggestions.length > 0;

  return (
    <DialogLayer level={50} width={500} labelledBy="walkin-title">
      <h2 id="walkin-title" className="dialog-title">
        {texts.title}
      </h2>
      <form className="dialog-form" onSubmit={(event) => void submit(event)}>
        <label>
          {texts.name}
          <input type="text" required value={values.patientName} onChange={(e) => update('patientName', e.target.value)} />
        </label>
        <div>
          <label>
            {texts.phone}
            <input type="tel" dir="ltr" required value={values.patientPhone} onChange={(e) => update('patientPhone', e.target.value)} />
          </label>
          {showSuggestions && (
            <div className="walkin-suggestions">
              {search.searching && <p className="muted">{texts.searching}</p>}
              {search.hint && <p className="muted">{search.hint}</p>}
              {search.suggestions.map((suggestion, index) => (
                <button
                  key={`${suggestion.patientPhone}|${suggestion.lastAppointmentDate}|${suggestion.lastAppointmentTime}|${index}`}
                  type="button"
                  className="walkin-suggestion"
                  onClick={() => choose(suggestion)}
                >
                  <strong>{suggestion.patientName}</strong>
                  <span dir="ltr">{suggestion.patientPhone}</span>
                  <small>{suggestion.lastVisitLabel}</small>
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="dialog-form-row">
          <label>
            {texts.age}
            <input type="number" min={1} max={120} step={1} value={values.patientAge} onChange={(e) => update('patientAge', e.target.value)} />
          </label>
          <label>
            {texts.gender}
            <select value={values.patientGender} onChange={(e) => update('patientGender', e.target.value)}>
              <option value="">{texts.genderNone}</option>
              <option value="male">{texts.male}</option>
              <option value="female">{texts.female}</option>
            </select>
          </label>
        </div>
        <label>
          {texts.clinic}
          <select required value={idText(values.clinicId)} onChange={(e) => update('clinicId', e.target.value)}>
            <option value="">{texts.chooseClinic}</option>
            {clinicsOf(workspace).map((clinic) => (
              <option key={idText(clinic.id)} value={idText(clinic.id)}>
                {clinic.name}
              </option>
            ))}
          </select>
        </label>
        <div className="dialog-form-row">
          <label>
            {texts.date}
            <input type="date" required value={values.appointmentDate} onChange={(e) => update('appointmentDate', e.target.value)} />
          </label>
          <label>
            {texts.time}
            <input type="time" required value={values.appointmentTime} onChange={(e) => update('appointmentTime', e.target.value)} />
          </label>
        </div>
        <label>
          {texts.notes}
          <textarea
            value={values.patientNotes}
            placeholder={texts.notesPlaceholder}
            onChange={(e) => update('patientNotes', e.target.value)}
            style={{ minHeight: 100, resize: 'vertical' }}
          />
        </label>
        {busy && (
          <p className="muted walkin-leaving-note" role="status">
            {texts.leavingNote}
          </p>
        )}
        <div className="dialog-actions">
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            {busy ? texts.closeWhileSending : texts.cancel}
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? texts.submitting : texts.submit}
          </button>
        </div>
      </form>
    </DialogLayer>
  );
}
