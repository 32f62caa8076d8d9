// The registration screen: a new doctor or secretary account through the public part of the API.
// Registration never signs anyone in; it ends on the sign-in screen.
import { useQuery } from '@tanstack/react-query';
import { useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { toast } from 'react-toastify';
import { failureMessage } from '../core/failures';
import {
  loadDoctorChoices,
  loadSpecialties,
  registerAccount,
  type DoctorChoice,
  type RegistrationForm,
  type Specialty,
} from './api';
import { AuthCard } from './AuthCard';
import { signInTexts } from './SignIn';

export const registerTexts = {
  heading: 'حساب جديد',
  intro: 'سجّل كطبيب أو سكرتير للانضمام إلى منصة إدارة العيادات.',
  accountType: 'نوع الحساب',
  doctor: 'طبيب',
  secretary: 'سكرتير',
  name: 'الاسم الكامل',
  email: 'البريد الإلكتروني',
  phone: 'رقم الهاتف',
  password: signInTexts.password,
  specialty: 'الاختصاص',
  chooseSpecialty: 'اختر الاختصاص',
  experience: 'سنوات الخبرة',
  consultationFee: 'أجرة المعاينة (ليرة سورية)',
  requestedDoctor: 'الطبيب المراد العمل معه',
  chooseDoctor: 'اختر الطبيب',
  submit: 'إنشاء حساب',
  busy: 'جاري التسجيل...',
  haveAccount: 'لديك حساب مسبقاً؟ ',
  signIn: 'سجل الدخول',
  registered: 'تم التسجيل بنجاح! يمكنك الآن تسجيل الدخول.',
  registerFailed: 'تعذر التسجيل. تأكد من صحة البيانات وحاول مرة أخرى.',
} as const;

const texts = registerTexts;

export const initialRegistrationForm: RegistrationForm = {
  accountType: 'DOCTOR',
  name: '',
  email: '',
  phone: '',
  password: '',
  specialtyId: '',
  experience: '0',
  consultationFee: '0',
  requestedDoctorId: '',
};

const SPECIALTIES_QUERY_KEY = ['public', 'specialties'] as const;
const DOCTORS_QUERY_KEY = ['public', 'doctors'] as const;

/**
 * A public list of the screen, read when the screen opens (a failure is logged and leaves it empty);
 * `arrived` is told the first entry of each list that arrives.
 */
function usePublicList<T extends Specialty | DoctorChoice>(
  queryKey: readonly string[],
  load: () => Promise<T[]>,
  arrived: (first: T) => void,
): T[] {
  const { data } = useQuery({
    queryKey,
    queryFn: () =>
      load().catch((failure: unknown) => {
        console.error(failure);
        throw failure;
      }),
    networkMode: 'always',
    retry: false,
    staleTime: 0,
    gcTime: 0,
  });
  const [shown, setShown] = useState<T[] | undefined>();
  if (data && data !== shown) {
    setShown(data);
    if (data.length > 0) arrived(data[0]);
  }
  return data ?? [];
}

export function Register() {
  const navigate = useNavigate();
  const [form, setForm] = useState(initialRegistrationForm);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const update = (field: keyof RegistrationForm) => (event: { target: { value: string } }) => {
    const value = event.target.value;
    setForm((current) => ({ ...current, [field]: value }));
  };

  // Each list is read once per visit of the screen; its first entry is chosen when it arrives.
  const specialties = usePublicList(SPECIALTIES_QUERY_KEY, loadSpecialties, (first) =>
    setForm((current) => ({ ...current, specialtyId: String(first.id) })),
  );
  const doctors = usePublicList(DOCTORS_QUERY_KEY, loadDoctorChoices, (first) =>
    setForm((current) => ({ ...current, requestedDoctorId: String(first.id) })),
  );

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (running.current) return;
    running.current = true;
    setError('');
    setBusy(true);
    try {
      await registerAccount(form);
      toast.success(texts.registered);
      navigate('/login');
    } catch (failure) {
      setError(failureMessage(failure) || texts.registerFailed);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const isDoctor = form.accountType === 'DOCTOR';
  return (
    <AuthCard
      heading={texts.heading}
      intro={texts.intro}
      cardStyle={{ maxWidth: '500px' }}
      footer={{ text: texts.haveAccount, link: texts.signIn, to: '/login' }}
    >
      <form className="login-form" onSubmit={submit}>
        <label>
          {texts.accountType}
          <select name="accountType" dir="rtl" value={form.accountType} disabled={busy} onChange={update('accountType')}>
            <option value="DOCTOR">{texts.doctor}</option>
            <option value="SECRETARY">{texts.secretary}</option>
          </select>
        </label>
        <label>
          {texts.name}
          <input type="text" name="name" dir="auto" required value={form.name} disabled={busy} onChange={update('name')} />
        </label>
        <label>
          {texts.email}
          <input type="email" name="email" dir="ltr" required value={form.email} disabled={busy} onChange={update('email')} />
        </label>
        <label>
          {texts.phone}
          <input type="tel" name="phone" dir="ltr" required value={form.phone} disabled={busy} onChange={update('phone')} />
        </label>
        <label>
          {texts.password}
          <input
            type="password"
            name="password"
            autoComplete="new-password"
            dir="ltr"
            required
            minLength={6}
            value={form.password}
            disabled={busy}
            onChange={update('password')}
          />
        </label>
        {isDoctor ? (
          <>
            <label>
              {texts.specialty}
              <select name="specialtyId" dir="rtl" required value={form.specialtyId} disabled={busy} onChange={update('specialtyId')}>
                <option value="" disabled>
                  {texts.chooseSpecialty}
                </option>
                {specialties.map((specialty) => (
                  <option key={String(specialty.id)} value={String(specialty.id)}>
                    {specialty.name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              {texts.experience}
              <input
                type="number"
                name="experience"
                dir="ltr"
                required
                min={0}
                value={form.experience}
                disabled={busy}
                onChange={update('experience')}
              />
            </label>
            <label>
              {texts.consultationFee}
              <input
                type="number"
                name="consultationFee"
                dir="ltr"
                required
                min={0}
                value={form.consultationFee}
                disabled={busy}
                onChange={update('consultationFee')}
              />
            </label>
          </>
        ) : (
          <label>
            {texts.requestedDoctor}
            <select
              name="requestedDoctorId"
              dir="rtl"
              required
              value={form.requestedDoctorId}
              disabled={busy}
              onChange={update('requestedDoctorId')}
            >
              <option value="" disabled>
                {texts.chooseDoctor}
              </option>
              {doctors.map((doctor) => (
                <option key={String(doctor.id)} value={String(doctor.id)}>
                  {`${doctor.name} - ${doctor.specialty}`}
                </option>
              ))}
            </select>
          </label>
        )}
        <button type="submit" className="btn btn-primary" style={{ marginTop: '1rem' }} disabled={busy}>
          {busy ? texts.busy : texts.submit}
        </button>
        {error && (
          <p className="error" style={{ marginTop: '1rem' }}>
            {error}
          </p>
        )}
      </form>
    </AuthCard>
  );
}
