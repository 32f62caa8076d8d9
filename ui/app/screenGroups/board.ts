// The appointment board and its calendar, one file of the output.
export { AppointmentBoard } from '../../appointments/AppointmentBoard';
