// The doctor's clinics: cards for everyone, and for a doctor an editor to add and change them and a
// delete. Every change sends the whole list; clinic changes are online only.
import { Building2, MapPin, Plus } from 'lucide-react';
import { useState, type ChangeEvent, type FormEvent } from 'react';
import { toast } from 'react-toastify';
import { ApiError } from '../core/api';
import { CardGrid, CardHead, Dialog, DialogButtons, EditDeleteFoot, PageHeading } from '../core/PageParts';
import type { WritingPageProps } from '../core/pageProps';
import { clinicsOf, idText, isDoctor, type Clinic } from '../core/records';
import { saveClinics } from './api';
import {
  GOVERNORATES,
  clinicFormFrom,
  clinicsAfterDelete,
  clinicsAfterSave,
  type ClinicForm,
  type ClinicRecord,
} from './clinics';

const texts = {
  title: 'العيادات',
  intro: 'أدر عياداتك والمواقع التي تتواجد فيها.',
  add: ' إضافة عيادة',
  empty: 'لا توجد عيادات مضافة حتى الآن.',
  editTitle: 'تعديل العيادة',
  addTitle: 'إضافة عيادة جديدة',
  name: 'اسم العيادة',
  governorate: 'المحافظة',
  chooseGovernorate: 'اختر المحافظة...',
  address: 'العنوان بالتفصيل',
  phone: 'رقم هاتف العيادة',
  saveEdit: 'حفظ التعديل',
  saveNew: 'إضافة عيادة',
  editFailed: 'خطأ أثناء التعديل',
  addFailed: 'خطأ أثناء الإضافة',
  deleteFailed: 'خطأ أثناء الحذف',
  confirmDelete: 'هل أنت متأكد من حذف هذه العيادة؟',
};

type Outcome = 'accepted' | 'refused' | 'unreachable';

/**
 * Sends the list and reloads the Workspace after any answer. A refusal is shown with its worded
 * sentence; only the caller knows what to say when the service could not be reached.
 */
async function sendClinics(clinics: ClinicRecord[], refresh: () => Promise<void>): Promise<Outcome> {
  try {
    await saveClinics(clinics);
  } catch (error) {
    if (!(error instanceof ApiError)) {
      console.error('The clinic list could not be sent', error);
      return 'unreachable';
    }
    void refresh();
    toast.error(error.message);
    return 'refused';
  }
  void refresh();
  return 'accepted';
}

function ClinicEditor(props: {
  clinic: Clinic | null;
  clinics: Clinic[];
  refresh: () => Promise<void>;
  onClose: () => void;
}) {
  const { clinic, clinics, refresh, onClose } = props;
  const [form, setForm] = useState(() => clinicFormFrom(clinic));
  const [saving, setSaving] = useState(false);
  const editing = clinic !== null;

  const field = (name: keyof ClinicForm) => ({
    value: form[name],
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLSelectElement>) =>
      setForm((current) => ({ ...current, [name]: event.target.value })),
  });

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setSaving(true);
    const outcome = await sendClinics(clinicsAfterSave(clinics, clinic, form), refresh);
    setSaving(false);
    if (outcome === 'accepted') onClose();
    else if (outcome === 'unreachable') toast.error(editing ? texts.editFailed : texts.addFailed);
  };

  return (
    <Dialog title={editing ? texts.editTitle : texts.addTitle} width={500} zIndex={50}>
      <form className="dialog-form" onSubmit={onSubmit}>
        <label>
          {texts.name}
          <input type="text" required {...field('name')} />
        </label>
        <label>
          {texts.governorate}
          <select required {...field('governorate')}>
            <option value="" disabled>
              {texts.chooseGovernorate}
            </option>
            {GOVERNORATES.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <label>
          {texts.address}
          <input type="text" required {...field('address')} />
        </label>
        <label>
          {texts.phone}
          <input type="text" dir="ltr" {...field('phone')} />
        </label>
        <DialogButtons onCancel={onClose} saving={saving} submitLabel={editing ? texts.saveEdit : texts.saveNew} />
      </form>
    </Dialog>
  );
}

export function ClinicsPage({ workspace, refresh }: WritingPageProps) {
  // undefined: editor closed; null: adding; a clinic: editing it.
  const [editing, setEditing] = useState<Clinic | null | undefined>(undefined);
  const doctor = isDoctor(workspace.staff);
  const clinics = clinicsOf(workspace);

  const remove = async (clinic: Clinic) => {
    if (!window.confirm(texts.confirmDelete)) return;
    const outcome = await sendClinics(clinicsAfterDelete(clinics, clinic), refresh);
    if (outcome === 'unreachable') toast.error(texts.deleteFailed);
  };

  return (
    <div>
      <PageHeading title={texts.title} intro={texts.intro}>
        {doctor && (
          <button type="button" className="btn btn-primary" onClick={() => setEditing(null)}>
            <Plus size={20} aria-hidden="true" />
            {texts.add}
          </button>
        )}
      </PageHeading>

      <CardGrid empty={clinics.length === 0 ? texts.empty : null}>
        {clinics.map((clinic) => (
          <article key={idText(clinic.id)} className="glass-panel entity-card">
            <CardHead Icon={Building2} title={clinic.name} subtitle={<small className="muted">{clinic.governorate}</small>} />
            <p className="entity-card-line muted">
              <MapPin size={16} aria-hidden="true" />
              <small>{clinic.address}</small>
            </p>
            {doctor && <EditDeleteFoot onEdit={() => setEditing(clinic)} onDelete={() => void remove(clinic)} />}
          </article>
        ))}
      </CardGrid>

      {editing !== undefined && (
        <ClinicEditor clinic={editing} clinics={clinics} refresh={refresh} onClose={() => setEditing(undefined)} />
      )}
    </div>
  );
}
