// The team pages, one file of the output.
export { StaffTeamPage } from '../../team/StaffTeamPage';
export { WeeklySchedulePage } from '../../team/WeeklySchedulePage';
