// The practice pages, one file of the output.
export { ClinicsPage } from '../../practice/ClinicsPage';
export { OverviewPage } from '../../practice/OverviewPage';
export { PatientHistoryPage } from '../../practice/PatientHistoryPage';
export { ProfilePage } from '../../practice/ProfilePage';
export { ReadinessPage } from '../../practice/ReadinessPage';
