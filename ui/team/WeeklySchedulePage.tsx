// The weekly templates: working windows that repeat every week at one clinic, with the secretaries
// who work them. A doctor adds, edits and deletes them, online or offline; while a changed list
// waits in the Outbox the page shows that list, each card marked as waiting.
import { useQueryClient } from '@tanstack/react-query';
import { CalendarDays, Clock, Plus, Users } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { toast } from 'react-toastify';
import { ApiError } from '../core/api';
import { CardGrid, CardHead, Dialog, DialogButtons, EditDeleteFoot, PageHeading } from '../core/PageParts';
import { latestShiftsUpdate } from './outboxKinds';
import type { QueueingPageProps } from '../core/pageProps';
import { useShown } from '../core/useShown';
import { clinicsOf, idText, isDoctor, shiftsOf, type Clinic, type Identifier, type Shift } from '../core/records';
import { WORKSPACE_QUERY_KEY, useAcceptedChange } from '../core/useWorkspace';
import { acceptedShiftsAfter, keepAcceptedShifts } from '../core/offline/acceptedShifts';
import { loadApprovedSecretaries } from './api';
import {
  DEFAULT_END,
  DEFAULT_START,
  TIME_PRESETS,
  UNNAMED_SECRETARY,
  WEEK_DAYS,
  buildTemplate,
  clinicNameOf,
  initialSecretaryChoice,
  shiftsAfterDelete,
  shiftsAfterSave,
  templateCheck,
  templateSecretaries,
  toggleDay,
  type TemplateFields,
} from './shifts';
import type { StaffEntry } from './staff';
import { saveTemplateList, type SaveHooks } from './templateSave';

const texts = {
  title: 'الجدول الأسبوعي',
  intro: 'أنشئ قالب عمل يتكرر كل أسبوع حسب العيادة والأيام والوقت.',
  add: ' إضافة قالب أسبوعي',
  unknownClinic: 'عيادة مجهولة',
  weekly: ' - يتكرر أسبوعياً',
  waiting: 'بانتظار المزامنة',
  to: 'إلى',
  noSecretaries: 'لا توجد سكرتيرات مخصصة لهذا القالب.',
  empty: 'لا يوجد جدول أسبوعي بعد. أضف قالباً واحداً ليظهر للمرضى كل أسبوع.',
  needClinic: 'أضف عيادة أولاً قبل إنشاء قالب أسبوعي.',
  confirmDelete: 'هل أنت متأكد من حذف هذا القالب الأسبوعي؟',
  editTitle: 'تعديل قالب أسبوعي',
  addTitle: 'إضافة قالب أسبوعي',
  editorIntro: 'هذا القالب يتكرر كل أسبوع. اختر الأيام مرة واحدة، وسيستخدمها المرضى عند الحجز.',
  clinic: 'العيادة',
  days: 'أيام التكرار الأسبوعي',
  presets: 'اختيار سريع للوقت',
  start: 'وقت البدء',
  end: 'وقت الانتهاء',
  secretaries: 'السكرتيرات على هذا القالب',
  noActiveSecretaries: 'لا توجد سكرتيرات مفعلة حالياً.',
  saveEdit: 'حفظ التعديل',
  saveNew: 'إضافة القالب',
};

function TemplateEditor(props: {
  template: Shift | null;
  clinics: Clinic[];
  secretaries: StaffEntry[];
  onSave: (fields: TemplateFields) => Promise<boolean>;
  onClose: () => void;
}) {
  const { template, clinics, secretaries, onSave, onClose } = props;
  const editing = template !== null;
  // A template whose clinic is gone starts on the empty choice, which the form will not submit.
  const [clinicId, setClinicId] = useState<Identifier>(() => {
    if (template) return clinicNameOf(clinics, template.clinicId) === undefined ? '' : template.clinicId;
    return clinics[0]?.id ?? '';
  });
  const [days, setDays] = useState<string[]>(() => template?.days ?? []);
  const [startTime, setStartTime] = useState(template?.startTime ?? DEFAULT_START);
  const [endTime, setEndTime] = useState(template?.endTime ?? DEFAULT_END);
  const [chosen, setChosen] = useState(() => initialSecretaryChoice(template?.secretaries ?? [], secretaries));
  const [saving, setSaving] = useState(false);
  // Cancelled while its save was on its way, the editor is gone: the answer must not close the one
  // the desk opened since.
  const shown = useShown();

  const toggleSecretary = (id: string) =>
    setChosen((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const refusal = templateCheck(days, startTime, endTime);
    if (refusal) {
      toast.error(refusal);
      return;
    }
    setSaving(true);
    const secretariesOnTemplate = templateSecretaries(secretaries, chosen, template?.secretaries ?? []);
    const done = await onSave({ clinicId, days, startTime, endTime, secretaries: secretariesOnTemplate });
    if (!shown.current) return;
    setSaving(false);
    if (done) onClose();
  };

  return (
    <Dialog title={editing ? texts.editTitle : texts.addTitle} width={500} zIndex={50}>
      <p className="muted">{texts.editorIntro}</p>
      <form className="dialog-form" onSubmit={onSubmit}>
        <label>
          {texts.clinic}
          <select required value={idText(clinicId)} onChange={(event) => setClinicId(event.target.value)}>
            {idText(clinicId) === '' && <option value="" disabled />}
            {clinics.map((clinic) => (
              <option key={idText(clinic.id)} value={idText(clinic.id)}>
                {clinic.name}
              </option>
            ))}
          </select>
        </label>

        <fieldset>
          <legend>{texts.days}</legend>
          <div className="template-days">
            {WEEK_DAYS.map((day) => {
              const on = days.includes(day);
              return (
                <button
                  key={day}
                  type="button"
                  className={on ? 'btn btn-primary' : 'btn btn-ghost'}
                  aria-pressed={on}
                  onClick={() => setDays((current) => toggleDay(current, day))}
                >
                  <CalendarDays size={16} aria-hidden="true" />
                  {day}
                </button>
              );
            })}
          </div>
        </fieldset>

        <fieldset>
          <legend>{texts.presets}</legend>
          <div className="template-presets">
            {TIME_PRESETS.map((preset) => (
              <button
                key={preset.label}
                type="button"
                className="btn btn-ghost"
                onClick={() => {
                  setStartTime(preset.start);
                  setEndTime(preset.end);
                }}
              >
                <Clock size={16} aria-hidden="true" />
                {preset.label}
                <span className="muted" dir="ltr">{`${preset.start} - ${preset.end}`}</span>
              </button>
            ))}
          </div>
        </fieldset>

        <div className="template-times">
          <label>
            {texts.start}
            <input type="time" required value={startTime} onChange={(event) => setStartTime(event.target.value)} />
          </label>
          <label>
            {texts.end}
            <input type="time" required value={endTime} onChange={(event) => setEndTime(event.target.value)} />
          </label>
        </div>

        <fieldset>
          <legend>{texts.secretaries}</legend>
          <div className="template-secretaries">
            {secretaries.length === 0 ? (
              <p className="muted">{texts.noActiveSecretaries}</p>
            ) : (
              secretaries.map((entry) => (
                <label key={entry.id} className="template-secretary">
                  <input type="checkbox" checked={chosen.has(entry.id)} onChange={() => toggleSecretary(entry.id)} />
                  <span>{entry.name || UNNAMED_SECRETARY}</span>
                  <span className="muted" dir="ltr">
                    {entry.phone ?? ''}
                  </span>
                </label>
              ))
            )}
          </div>
        </fieldset>

        <DialogButtons onCancel={onClose} saving={saving} submitLabel={editing ? texts.saveEdit : texts.saveNew} />
      </form>
    </Dialog>
  );
}

function TemplateCard(props: {
  template: Shift;
  clinics: Clinic[];
  waiting: boolean;
  doctor: boolean;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const { template, clinics, waiting, doctor, onEdit, onDelete } = props;
  const secretaries = template.secretaries ?? [];
  return (
    <article className="glass-panel entity-card">
      <CardHead
        Icon={Clock}
        title={(template.days ?? []).join('، ')}
        subtitle={<small className="muted">{`${clinicNameOf(clinics, template.clinicId) ?? texts.unknownClinic}${texts.weekly}`}</small>}
      >
        {waiting && <span className="status-pill status-completed">{texts.waiting}</span>}
      </CardHead>
      <div className="template-time-box">
        <strong dir="ltr">{template.startTime}</strong>
        <span className="muted">{texts.to}</span>
        <strong dir="ltr">{template.endTime}</strong>
      </div>
      <p className="entity-card-line">
        <Users size={16} aria-hidden="true" />
        <span>
          {secretaries.length > 0
            ? secretaries.map((secretary) => secretary.name || UNNAMED_SECRETARY).join('، ')
            : texts.noSecretaries}
        </span>
      </p>
      {doctor && <EditDeleteFoot onEdit={onEdit} onDelete={onDelete} />}
    </article>
  );
}

export function WeeklySchedulePage(props: QueueingPageProps) {
  const { workspace, refresh, onPendingActionsChange } = props;
  // undefined: editor closed; null: adding; a template: editing it.
  const [editing, setEditing] = useState<Shift | null | undefined>(undefined);
  const [secretaries, setSecretaries] = useState<StaffEntry[]>([]);
  const doctor = isDoctor(workspace.staff);
  const clinics = clinicsOf(workspace);

  // Read on every drawing; the shell draws the page again whenever its pending entries change.
  // The newest list the desk knows: the one waiting in the Outbox, else one the service accepted
  // after the Workspace held here was loaded (a reload may restore a stored copy older than it).
  const waiting = latestShiftsUpdate();
  const workspaceAt = useQueryClient().getQueryState(WORKSPACE_QUERY_KEY)?.dataUpdatedAt ?? 0;
  const shown = waiting ? waiting.shifts : (acceptedShiftsAfter(workspaceAt) ?? shiftsOf(workspace));
  const acceptChange = useAcceptedChange();
  const hooks: SaveHooks = {
    refresh,
    onPendingActionsChange,
    accepted: (list) => {
      keepAcceptedShifts(list);
      return acceptChange((current) => ({ ...current, doctor: { ...current.doctor, shifts: list } }));
    },
  };

  useEffect(() => {
    if (!doctor) return;
    let current = true;
    loadApprovedSecretaries().then(
      (list) => {
        if (current) setSecretaries(list);
      },
      (error: unknown) => {
        // A refusal leaves the list empty without a word; anything else is only logged.
        if (!(error instanceof ApiError)) console.error('The secretary list could not be loaded', error);
      },
    );
    return () => {
      current = false;
    };
  }, [doctor]);

  const openNew = () => {
    if (clinics.length === 0) {
      toast.error(texts.needClinic);
      return;
    }
    setEditing(null);
  };

  const save = async (fields: TemplateFields) => {
    const edited = editing ?? null;
    const template = buildTemplate(edited, fields);
    const outcome = await saveTemplateList(shiftsAfterSave(shown, edited, template), edited ? 'edit' : 'add', hooks);
    return outcome !== 'failed';
  };

  const remove = async (template: Shift) => {
    if (!window.confirm(texts.confirmDelete)) return;
    await saveTemplateList(shiftsAfterDelete(shown, template), 'delete', hooks);
  };

  return (
    <div>
      <PageHeading title={texts.title} intro={texts.intro}>
        {doctor && (
          <button type="button" className="btn btn-primary" onClick={openNew}>
            <Plus size={20} aria-hidden="true" />
            {texts.add}
          </button>
        )}
      </PageHeading>

      <CardGrid empty={shown.length === 0 ? texts.empty : null}>
        {shown.map((template) => (
          <TemplateCard
            key={idText(template.id)}
            template={template}
            clinics={clinics}
            waiting={waiting !== null}
            doctor={doctor}
            onEdit={() => setEditing(template)}
            onDelete={() => void remove(template)}
          />
        ))}
      </CardGrid>

      {editing !== undefined && (
        <TemplateEditor
          template={editing}
          clinics={clinics}
          secretaries={secretaries}
          onSave={save}
          onClose={() => setEditing(undefined)}
        />
      )}
    </div>
  );
}
