// The routes under /dashboard and what each page receives. Any other path, and the staff page
// for a secretary, leaves the page area empty.
import { Route, Routes } from 'react-router';
import { AppointmentBoard } from '../../appointments/AppointmentBoard';
import { ChatsPage } from '../../communication/ChatsPage';
import type { QueueingPageProps } from '../../core/pageProps';
import { isDoctor } from '../../core/records';
import { ClinicsPage } from '../../practice/ClinicsPage';
import { OverviewPage } from '../../practice/OverviewPage';
import { PatientHistoryPage } from '../../practice/PatientHistoryPage';
import { ProfilePage } from '../../practice/ProfilePage';
import { ReadinessPage } from '../../practice/ReadinessPage';
import { StaffTeamPage } from '../../team/StaffTeamPage';
import { WeeklySchedulePage } from '../../team/WeeklySchedulePage';

export function WorkspaceRoutes(props: QueueingPageProps) {
  const { workspace, refresh, pendingActions, onPendingActionsChange } = props;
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
