// The sidebar's figures and items, derived from the Workspace on every draw.
import { clinicsOf, isDoctor, shiftsOf, type Workspace } from '../../core/records';

export interface SidebarFigures {
  isDoctor: boolean;
  clinicCount: number;
  shiftCount: number;
  /** How many of the three publication requirements are still open (0 to 3). */
  readinessGaps: number;
  waitingAppointments: number;
}

function counter(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function sidebarFigures(workspace: Workspace): SidebarFigures {
  const clinicCount = clinicsOf(workspace).length;
  const shiftCount = shiftsOf(workspace).length;
  const readinessGaps =
    Number(workspace.doctor?.publicationStatus !== 'approved') + Number(clinicCount === 0) + Number(shiftCount === 0);
  const metrics = workspace.metrics;
  return {
    isDoctor: isDoctor(workspace.staff),
    clinicCount,
    shiftCount,
    readinessGaps,
    waitingAppointments: counter(metrics?.pendingAppointments) + counter(metrics?.guestPendingAppointments),
  };
}

export type NavIconName =
  | 'layout-dashboard'
  | 'badge-check'
  | 'calendar-days'
  | 'message-circle'
  | 'file-clock'
  | 'user-round-cog'
  | 'building-2'
  | 'clock'
  | 'users';

export interface NavItem {
  path: string;
  label: string;
  icon: NavIconName;
  /** The badge's text, or null when the item shows none. */
  badge: string | null;
}

const positive = (value: number): string | null => (value > 0 ? String(value) : null);
const countOrMark = (value: number): string => (value > 0 ? String(value) : '!');

export const OVERVIEW_PATH = '/dashboard';

export function navItemsFor(workspace: Workspace): NavItem[] {
  const figures = sidebarFigures(workspace);
  const gaps = positive(figures.readinessGaps);
  const items: NavItem[] = [
    { path: OVERVIEW_PATH, label: 'نظرة عامة', icon: 'layout-dashboard', badge: gaps },
    { path: '/dashboard/onboarding', label: 'جاهزية العيادة', icon: 'badge-check', badge: gaps },
    {
      path: '/dashboard/appointments',
      label: 'المواعيد',
      icon: 'calendar-days',
      badge: positive(figures.waitingAppointments),
    },
    { path: '/dashboard/chats', label: 'الدردشة', icon: 'message-circle', badge: null },
    { path: '/dashboard/patient-history', label: 'سجل المريض', icon: 'file-clock', badge: null },
    { path: '/dashboard/profile', label: 'الملف المهني', icon: 'user-round-cog', badge: gaps },
    { path: '/dashboard/clinics', label: 'العيادات', icon: 'building-2', badge: countOrMark(figures.clinicCount) },
    { path: '/dashboard/shifts', label: 'الجدول الأسبوعي', icon: 'clock', badge: countOrMark(figures.shiftCount) },
  ];
  if (figures.isDoctor) items.push({ path: '/dashboard/staff', label: 'فريق العمل', icon: 'users', badge: null });
  return items;
}

/** Exact path match; the overview is also active on "/dashboard/". The query part never counts. */
export function isNavItemActive(itemPath: string, pathname: string): boolean {
  if (pathname === itemPath) return true;
  return itemPath === OVERVIEW_PATH && pathname === `${OVERVIEW_PATH}/`;
}
