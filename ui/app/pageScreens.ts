// The pages beside the sidebar, in groups loaded on first use (see screens.ts for the start).
import { screen, screenGroup } from './screenGroup';

const groups = [
  screenGroup(() => import('./screenGroups/board')),
  screenGroup(() => import('./screenGroups/chats')),
  screenGroup(() => import('./screenGroups/practice')),
  screenGroup(() => import('./screenGroups/team')),
] as const;
const [board, chats, practice, team] = groups;

/** Fetches every page group; resolves once all are in. */
export function loadPageScreens(): Promise<unknown> {
  return Promise.all(groups.map((group) => group()));
}

export const AppointmentBoard = screen(board, (m) => m.AppointmentBoard);
export const ChatsPage = screen(chats, (m) => m.ChatsPage);
export const OverviewPage = screen(practice, (m) => m.OverviewPage);
export const ReadinessPage = screen(practice, (m) => m.ReadinessPage);
export const PatientHistoryPage = screen(practice, (m) => m.PatientHistoryPage);
export const ProfilePage = screen(practice, (m) => m.ProfilePage);
export const ClinicsPage = screen(practice, (m) => m.ClinicsPage);
export const StaffTeamPage = screen(team, (m) => m.StaffTeamPage);
export const WeeklySchedulePage = screen(team, (m) => m.WeeklySchedulePage);
