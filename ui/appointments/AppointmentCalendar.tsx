// The board's calendar: right to left, Arabic labels from date-fns's `ar` locale, weeks from
// Saturday, 08:00 to 22:00 in half-hour slots. The board owns the view, the date and the selection.
import { format, getDay, startOfWeek } from 'date-fns';
import { ar } from 'date-fns/locale/ar';
import { memo } from 'react';
import { Calendar, dateFnsLocalizer, type Formats, type Messages, type View } from 'react-big-calendar';
import { AGENDA_DAYS, type CalendarEvent, type CalendarView } from './calendarEvents';

// The Arabic locale starts its weeks on Saturday, so every view does. The localizer never parses
// text, so date-fns's parser stays out of the bundle.
const localizer = dateFnsLocalizer({ format, startOfWeek, getDay, locales: { ar } });

// Only the time of day counts for the visible hours.
const dayStarts = new Date(1970, 0, 1, 8, 0, 0);

/** Everything the calendar is configured with, apart from what the board drives. */
export const calendarSettings = {
  localizer,
  culture: 'ar',
  rtl: true,
  views: ['month', 'week', 'day', 'agenda'] as CalendarView[],
  // Only the month title differs from the component's own patterns.
  formats: { monthHeaderFormat: 'MMMM (MM) yyyy' } satisfies Formats,
  messages: {
    next: 'التالي',
    previous: 'السابق',
    today: 'اليوم',
    month: 'شهر',
    week: 'أسبوع',
    day: 'يوم',
    agenda: 'مفكرة',
  } satisfies Messages,
  min: dayStarts,
  max: new Date(1970, 0, 1, 22, 0, 0),
  scrollToTime: dayStarts,
  step: 30,
  timeslots: 2,
  length: AGENDA_DAYS,
  selectable: false,
  // The event's tooltip is its title: the component's own default.
} as const;

export interface AppointmentCalendarProps {
  events: CalendarEvent[];
  view: CalendarView;
  date: Date;
  selected?: CalendarEvent;
  onView: (view: CalendarView) => void;
  onNavigate: (date: Date) => void;
  onSelectEvent: (event: CalendarEvent) => void;
}

// Memoised: the board redraws on every keystroke of its dialogs, and the calendar need not.
export const AppointmentCalendar = memo(function AppointmentCalendar(props: AppointmentCalendarProps) {
  const { events, view, date, selected, onView, onNavigate, onSelectEvent } = props;
  return (
    <Calendar<CalendarEvent>
      {...calendarSettings}
      events={events}
      view={view}
      date={date}
      onView={onView as (view: View) => void}
      onNavigate={onNavigate}
      onSelectEvent={onSelectEvent}
      selected={selected}
      style={{ height: '100%' }}
    />
  );
});
