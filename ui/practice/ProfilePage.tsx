// The professional profile: a doctor edits what patients see before booking; a secretary sees a
// read-only card of her own account. Saves are online only and followed by a Workspace reload.
import { BadgeCheck, Mail, Phone, Save, ShieldCheck, UserRoundCog } from 'lucide-react';
import { useState, type ChangeEvent, type FormEvent } from 'react';
import { ApiError } from '../core/api';
import { failureMessage } from '../core/failures';
import { PageHeading } from '../core/PageParts';
import type { WritingPageProps } from '../core/pageProps';
import { isDoctor, type DoctorProfile, type Workspace } from '../core/records';
import { saveProfile } from './api';
import { PROFILE_LIMITS, profileBody, profileFormFrom, profileLimitText, type ProfileForm } from './profile';

const texts = {
  title: 'الملف المهني',
  intro: 'هذه البيانات تظهر للمرضى وتؤثر على الثقة قبل الحجز. البريد والاختصاص الأساسي يبقيان تحت مراجعة الإدارة.',
  published: 'طبيب موثّق ومنشور',
  underReview: 'بانتظار المراجعة',
  name: 'اسم الطبيب',
  phone: 'رقم التواصل',
  experience: 'سنوات الخبرة',
  gender: 'الجنس',
  fee: 'أجرة الكشف',
  currency: 'العملة',
  duration: 'مدة الموعد بالدقائق',
  email: 'البريد الإلكتروني',
  bio: 'نبذة قصيرة للمرضى',
  bioPlaceholder: 'اكتب نبذة بسيطة عن الخبرة ونوع الحالات التي تستقبلها العيادة.',
  save: 'حفظ التغييرات',
  saving: 'جاري الحفظ...',
  saved: 'تم حفظ بيانات الملف المهني.',
  saveFailed: 'تعذر حفظ الملف',
  secretaryTitle: 'ملف العمل',
  secretaryIntro: 'بيانات حساب السكرتيرة والعيادة المرتبطة به.',
  secretaryOf: 'سكرتيرة لدى ',
  noEmail: 'لا يوجد بريد',
  noPhone: 'لا يوجد هاتف',
  permissions: 'الصلاحيات مرتبطة بموافقة الطبيب.',
};

const genderOptions: ReadonlyArray<readonly [string, string]> = [
  ['', 'غير محدد'],
  ['male', 'ذكر'],
  ['female', 'أنثى'],
];
const currencyOptions: ReadonlyArray<readonly [string, string]> = [
  ['SYP', 'ليرة سورية'],
  ['USD', 'دولار'],
];
const durationOptions: ReadonlyArray<readonly [string, string]> = ['10', '15', '20', '30', '45', '60'].map((m) => [m, m]);

/** The offered values; a stored value outside them is offered as well, so that the field shows what a save sends. */
function Options({ options, current }: { options: ReadonlyArray<readonly [string, string]>; current: string }) {
  const shown = options.some(([value]) => value === current) ? options : [...options, [current, current] as const];
  return shown.map(([value, label]) => (
    <option key={value} value={value}>
      {label}
    </option>
  ));
}

/** The failure text of a refused or impossible save: the service's own text, unchanged. */
function saveFailureText(error: unknown): string {
  if (error instanceof ApiError) return error.serverText || texts.saveFailed;
  return failureMessage(error) || texts.saveFailed;
}

function DoctorProfileForm({ doctor, refresh }: { doctor: DoctorProfile; refresh: () => Promise<void> }) {
  const [form, setForm] = useState(() => profileFormFrom(doctor));
  const [shownDoctor, setShownDoctor] = useState(doctor);
  const [message, setMessage] = useState<{ text: string; saved: boolean } | null>(null);
  const [saving, setSaving] = useState(false);

  // A Workspace that brings another doctor record refills the form; unsaved entries give way.
  if (doctor !== shownDoctor) {
    setShownDoctor(doctor);
    setForm(profileFormFrom(doctor));
  }

  const field = (name: keyof ProfileForm) => ({
    value: form[name],
    onChange: (event: ChangeEvent<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>) =>
      setForm((current) => ({ ...current, [name]: event.target.value })),
  });

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // A value outside the service's limits (set by script, or stored before the limit) stops here.
    const outside = profileLimitText(form);
    if (outside) {
      setMessage({ text: outside, saved: false });
      return;
    }
    setMessage(null);
    setSaving(true);
    try {
      await saveProfile(profileBody(form));
      await refresh();
      setMessage({ text: texts.saved, saved: true });
    } catch (error) {
      setMessage({ text: saveFailureText(error), saved: false });
    } finally {
      setSaving(false);
    }
  };

  const approved = doctor.publicationStatus === 'approved';
  return (
    <>
      <PageHeading title={texts.title} intro={texts.intro}>
        <span className={`status-pill status-${doctor.publicationStatus ?? ''} profile-state`}>
          <BadgeCheck size={16} aria-hidden="true" />
          {approved ? texts.published : texts.underReview}
        </span>
      </PageHeading>

      <form className="glass-panel portal-panel profile-form" onSubmit={onSubmit}>
        <div className="form-grid">
          <label>
            {texts.name}
            <input type="text" required maxLength={PROFILE_LIMITS.nameMax} {...field('name')} />
          </label>
          <label>
            {texts.phone}
            <input type="text" dir="ltr" required {...field('phone')} />
          </label>
          <label>
            {texts.experience}
            <input type="number" min={0} max={PROFILE_LIMITS.experienceMax} {...field('experience')} />
          </label>
          <label>
            {texts.gender}
            <select {...field('gender')}>
              <Options options={genderOptions} current={form.gender} />
            </select>
          </label>
          <label>
            {texts.fee}
            <input type="number" min={0} {...field('consultationFee')} />
          </label>
          <label>
            {texts.currency}
            <select {...field('feeCurrency')}>
              <Options options={currencyOptions} current={form.feeCurrency} />
            </select>
          </label>
          <label>
            {texts.duration}
            <select {...field('appointmentDuration')}>
              <Options options={durationOptions} current={form.appointmentDuration} />
            </select>
          </label>
          <label>
            {texts.email}
            <input type="text" dir="ltr" disabled value={doctor.email ?? ''} />
          </label>
          <label className="form-wide">
            {texts.bio}
            <textarea rows={5} maxLength={PROFILE_LIMITS.bioMax} placeholder={texts.bioPlaceholder} {...field('bio')} />
          </label>
        </div>
        <div className="form-actions">
          {message ? <p className={message.saved ? 'success-message' : 'error'}>{message.text}</p> : <span />}
          <button type="submit" className="btn btn-primary" disabled={saving}>
            <Save size={20} aria-hidden="true" />
            <span>{saving ? texts.saving : texts.save}</span>
          </button>
        </div>
      </form>
    </>
  );
}

function SecretaryProfileCard({ workspace }: { workspace: Workspace }) {
  const { staff, doctor } = workspace;
  return (
    <>
      <PageHeading title={texts.secretaryTitle} intro={texts.secretaryIntro} />
      <section className="glass-panel portal-panel profile-readonly">
        <div className="profile-avatar">
          <UserRoundCog size={32} aria-hidden="true" />
        </div>
        <div>
          <h2>{staff?.name}</h2>
          <p className="muted">{`${texts.secretaryOf}${staff?.doctorName || doctor?.name || ''}`}</p>
        </div>
        <div className="profile-facts">
          <span>
            <Mail size={18} aria-hidden="true" />
            {staff?.email || texts.noEmail}
          </span>
          <span>
            <Phone size={18} aria-hidden="true" />
            {staff?.phone ? <bdi>{staff.phone}</bdi> : texts.noPhone}
          </span>
          <span>
            <ShieldCheck size={18} aria-hidden="true" />
            {texts.permissions}
          </span>
        </div>
      </section>
    </>
  );
}

export function ProfilePage({ workspace, refresh }: WritingPageProps) {
  if (!isDoctor(workspace.staff)) return <SecretaryProfileCard workspace={workspace} />;
  return <DoctorProfileForm doctor={workspace.doctor} refresh={refresh} />;
}
