// Appointment status values and how each screen names them.

export const APPOINTMENT_STATUSES = ['pending', 'confirmed', 'completed', 'cancelled'] as const;
export type AppointmentStatus = (typeof APPOINTMENT_STATUSES)[number];

/** The statuses the board can set; nothing in the portal sets `pending`. */
export const SETTABLE_STATUSES = ['confirmed', 'completed', 'cancelled'] as const;
export type SettableStatus = (typeof SETTABLE_STATUSES)[number];

type LabelTable = Readonly<Partial<Record<AppointmentStatus, string>>>;

/** Titles of the board's status actions. */
export const boardActionTitles: LabelTable = {
  confirmed: 'تأكيد الموعد',
  completed: 'إنجاز الموعد',
  cancelled: 'إلغاء الموعد',
};

/** Tags in calendar event titles; the other statuses show their raw value. */
export const calendarEventTags: LabelTable = {
  pending: 'انتظار',
  confirmed: 'مؤكد',
};

export const overviewStatusLabels: LabelTable = {
  pending: 'قيد التأكيد',
  confirmed: 'مؤكد',
  completed: 'منجز',
  cancelled: 'ملغى',
};

export const historyStatusLabels: LabelTable = {
  pending: 'قيد الانتظار',
  confirmed: 'مؤكد',
  completed: 'منجز',
  cancelled: 'ملغى',
};

/** A status outside a screen's table is shown as its raw value. */
export function statusLabel(table: LabelTable, status: string): string {
  return Object.prototype.hasOwnProperty.call(table, status) ? (table as Record<string, string>)[status] : status;
}

/** The pill's colour class; a value outside the four has no colours of its own in the stylesheet. */
export function statusPillClass(status: string): string {
  return `status-pill status-${status}`;
}
