import {
  BadgeCheck,
  Building2,
  CalendarDays,
  Clock,
  FileClock,
  House,
  LayoutDashboard,
  LogOut,
  MessageCircle,
  UserRoundCog,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { Link, useLocation } from 'react-router';
import { isDoctor, type Workspace } from '../../core/records';
import { isNavItemActive, navItemsFor, type NavIconName } from './navigation';

const texts = {
  doctorRole: 'طبيب',
  secretaryRole: 'سكرتيرة',
  navLabel: 'تنقل لوحة العمل',
  publicSite: 'فتح الموقع العام',
  signOut: 'تسجيل الخروج',
};

const icons: Record<NavIconName, LucideIcon> = {
  'layout-dashboard': LayoutDashboard,
  'badge-check': BadgeCheck,
  'calendar-days': CalendarDays,
  'message-circle': MessageCircle,
  'file-clock': FileClock,
  'user-round-cog': UserRoundCog,
  'building-2': Building2,
  clock: Clock,
  users: Users,
};

export function SidebarNav({ workspace }: { workspace: Workspace }) {
  const { pathname } = useLocation();
  return (
    <nav className="sidebar-nav" aria-label={texts.navLabel}>
      {navItemsFor(workspace).map((item) => {
        const Icon = icons[item.icon];
        const active = isNavItemActive(item.path, pathname);
        return (
          <Link
            key={item.path}
            to={item.path}
            className={active ? 'sidebar-nav-item is-active' : 'sidebar-nav-item'}
            aria-current={active ? 'page' : undefined}
          >
            <Icon size={20} aria-hidden="true" />
            <span className="sidebar-nav-label">{item.label}</span>
            {item.badge !== null && <span className="sidebar-nav-badge">{item.badge}</span>}
          </Link>
        );
      })}
    </nav>
  );
}

export function Sidebar(props: { workspace: Workspace; publicSiteUrl: string; onSignOut: () => void }) {
  const { workspace } = props;
  const role = isDoctor(workspace.staff) ? texts.doctorRole : texts.secretaryRole;
  return (
    <aside className="sidebar">
      <div className="sidebar-identity">
        <h2>{workspace.doctor?.name}</h2>
        <p className="muted">{`${role} - ${workspace.staff?.name ?? ''}`}</p>
      </div>
      <SidebarNav workspace={workspace} />
      <div className="sidebar-actions">
        <a className="btn btn-ghost sidebar-home-link" href={props.publicSiteUrl}>
          <House size={20} aria-hidden="true" />
          <span>{texts.publicSite}</span>
        </a>
        <button type="button" className="btn btn-ghost sidebar-logout-button" onClick={props.onSignOut}>
          <LogOut size={20} aria-hidden="true" />
          <span>{texts.signOut}</span>
        </button>
      </div>
    </aside>
  );
}
