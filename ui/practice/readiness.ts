// What keeps the doctor from being shown to patients, read from the Workspace. The overview's
// summary and the readiness page's steps share these flags but each draws its own rules from them.
import { clinicsOf, isDoctor, shiftsOf, type Clinic, type DoctorProfile, type Workspace } from '../core/records';

function isFilled(value: unknown): boolean {
  return value !== undefined && value !== null && String(value) !== '';
}

/** Bio, phone and fee are all given; a fee of 0 counts as not given. */
export function isProfileComplete(doctor: DoctorProfile | undefined): boolean {
  if (!doctor) return false;
  return isFilled(doctor.bio) && isFilled(doctor.phone) && isFilled(doctor.consultationFee) && Number(doctor.consultationFee) !== 0;
}

function isCoordinate(value: unknown): boolean {
  return isFilled(value) && Number(value) !== 0;
}

/** A clinic is on the map when it has both coordinates and neither is 0. */
export function hasMapLocation(clinics: Clinic[]): boolean {
  return clinics.some((clinic) => isCoordinate(clinic.latitude) && isCoordinate(clinic.longitude));
}

export function isPublished(doctor: DoctorProfile | undefined): boolean {
  return doctor?.publicationStatus === 'approved';
}

export interface ReadinessFlags {
  isDoctor: boolean;
  profileComplete: boolean;
  clinicCount: number;
  hasMapLocation: boolean;
  shiftCount: number;
  published: boolean;
}

export function readinessFlags(workspace: Workspace): ReadinessFlags {
  const clinics = clinicsOf(workspace);
  return {
    isDoctor: isDoctor(workspace.staff),
    profileComplete: isProfileComplete(workspace.doctor),
    clinicCount: clinics.length,
    hasMapLocation: hasMapLocation(clinics),
    shiftCount: shiftsOf(workspace).length,
    published: isPublished(workspace.doctor),
  };
}

export type StepIcon = 'user-round-cog' | 'building-2' | 'clock' | 'badge-check';

export interface ReadinessStep {
  title: string;
  done: boolean;
  detail: string;
  icon: StepIcon;
  /** Shown only while the step is not done. */
  link: { to: string; label: string } | null;
}

export const stepTexts = {
  profileTitle: 'الملف المهني',
  profileDone: 'بيانات الطبيب الأساسية جاهزة للمرضى.',
  profileTodo: 'أكمل النبذة، الهاتف، وسعر الكشف حتى يثق المريض قبل الحجز.',
  profileLink: 'تحديث الملف',
  clinicTitle: 'العيادة والعنوان',
  clinicDone: 'العيادة مضافة مع موقع على الخريطة.',
  clinicWithoutMap: 'العيادة مضافة. إضافة موقع الخريطة تجعل الوصول أسهل.',
  clinicMissing: 'أضف عيادة واحدة على الأقل حتى يعرف المريض أين يذهب.',
  clinicMapLink: 'إضافة موقع الخريطة',
  clinicAddLink: 'إضافة عيادة',
  shiftsTitle: 'الورديات',
  shiftsDone: 'توجد ورديات متاحة للحجز.',
  shiftsTodo: 'أضف أيام وساعات العمل حتى تظهر أوقات حقيقية للمريض.',
  shiftsLink: 'إضافة ورديات',
  approvalTitle: 'موافقة الإدارة',
  approvalDone: 'الطبيب منشور ويمكن للمرضى حجزه.',
  approvalTodo: 'بعد اكتمال البيانات ستراجع الإدارة الملف وتنشره للمرضى.',
};

/** The readiness page's four steps, in order. */
export function readinessSteps(flags: ReadinessFlags): ReadinessStep[] {
  const t = stepTexts;
  const hasClinic = flags.clinicCount > 0;
  const clinicDone = hasClinic && flags.hasMapLocation;
  const step = (title: string, done: boolean, detail: string, icon: StepIcon, link: ReadinessStep['link']) => ({
    title,
    done,
    detail,
    icon,
    link: done ? null : link,
  });
  return [
    step(t.profileTitle, flags.profileComplete, flags.profileComplete ? t.profileDone : t.profileTodo, 'user-round-cog', {
      to: '/dashboard/profile',
      label: t.profileLink,
    }),
    step(
      t.clinicTitle,
      clinicDone,
      clinicDone ? t.clinicDone : hasClinic ? t.clinicWithoutMap : t.clinicMissing,
      'building-2',
      { to: '/dashboard/clinics', label: hasClinic ? t.clinicMapLink : t.clinicAddLink },
    ),
    step(t.shiftsTitle, flags.shiftCount > 0, flags.shiftCount > 0 ? t.shiftsDone : t.shiftsTodo, 'clock', {
      to: '/dashboard/shifts',
      label: t.shiftsLink,
    }),
    step(t.approvalTitle, flags.published, flags.published ? t.approvalDone : t.approvalTodo, 'badge-check', null),
  ];
}
