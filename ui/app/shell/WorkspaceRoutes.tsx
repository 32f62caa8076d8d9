// The routes under /dashboard and what each page receives. Any other path, and the staff page
// for a secretary, leaves the page area empty.
import { Route, Routes } from 'react-router';
import type { QueueingPageProps } from '../../core/pageProps';
import { isDoctor } from '../../core/records';
import {
  AppointmentBoard,
  ChatsPage,
  ClinicsPage,
  OverviewPage,
  PatientHistoryPage,
  ProfilePage,
  ReadinessPage,
  StaffTeamPage,
  WeeklySchedulePage,
} from '../pageScreens';

export function WorkspaceRoutes(props: QueueingPageProps) {
  const { workspace, refresh, pendingActions, onPendingActionsChange } = props;
  // A page whose group is still being fetched leaves the page area empty meanwhile.
  return (
    <Routes>
      <Route index element={<OverviewPage workspace={workspace} />} />
      <Route path="onboarding" element={<ReadinessPage workspace={workspace} />} />
      <Route
        path="appointments"
        element={
          <AppointmentBoard
            workspace={workspace}
            refresh={refresh}
            pendingActions={pendingActions}
            onPendingActionsChange={onPendingActionsChange}
          />
        }
      />
      <Route path="chats" element={<ChatsPage workspace={workspace} />} />
      <Route path="patient-history" element={<PatientHistoryPage workspace={workspace} />} />
      <Route path="profile" element={<ProfilePage workspace={workspace} refresh={refresh} />} />
      <Route path="clinics" element={<ClinicsPage workspace={workspace} refresh={refresh} />} />
      <Route
        path="shifts"
        element={
          <WeeklySchedulePage
            workspace={workspace}
            refresh={refresh}
            pendingActions={pendingActions}
            onPendingActionsChange={onPendingActionsChange}
          />
        }
      />
      {isDoctor(workspace.staff) && (
        <Route path="staff" element={<StaffTeamPage workspace={workspace} refresh={refresh} />} />
      )}
      <Route path="*" element={null} />
    </Routes>
  );
}
