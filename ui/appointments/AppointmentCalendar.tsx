// The board's calendar: right to left, Arabic labels from date-fns's `ar` locale, weeks from
// Saturday, 08:00 to 22:00 in half-hour slots. The board owns the view, the date and the selection.
import { format, getDay, startOfWeek } from 'date-fns';
import { ar } from 'date-fns/locale/ar';
import { memo } from 'react';
import { Calendar, dateFnsLocalizer, type Formats, type Messages, type View } from 'react-big-calendar';
import { AGENDA_DAYS, type CalendarEvent, type CalendarView } from './calendarEvents';

export const CALENDAR_CULTURE = 'ar';

// The Arabic locale starts its weeks on Saturday, so every view does. The localizer never parses
// text, so date-fns's parser stays out of the bundle.
export const calendarLocalizer = dateFnsLocalizer({ format, startOfWeek, getDay, locales: { ar } });

export const CALENDAR_VIEWS: CalendarView[] = ['month', 'week', 'day', 'agenda'];

// Only the month title differs from the component's own patterns.
export const calendarFormats: Formats = { monthHeaderFormat: 'MMMM (MM) yyyy' };

export const calendarMessages: Messages = {
  next: 'التالي',
  previous: 'السابق',
  today: 'اليوم',
  month: 'شهر',
  week: 'أسبوع',
  day: 'يوم',
  agenda: 'مفكرة',
};

// Only the time of day counts for the visible hours.
export const DAY_STARTS = new Date(1970, 0, 1, 8, 0, 0);
export const DAY_ENDS = new Date(1970, 0, 1, 22, 0, 0);

const titleOf = (event: CalendarEvent) => event.title;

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
      localizer={calendarLocalizer}
      culture={CALENDAR_CULTURE}
      rtl
      events={events}
      views={CALENDAR_VIEWS}
      view={view}
      date={date}
      onView={onView as (view: View) => void}
      onNavigate={onNavigate}
      onSelectEvent={onSelectEvent}
      selected={selected}
      formats={calendarFormats}
      messages={calendarMessages}
      min={DAY_STARTS}
      max={DAY_ENDS}
      scrollToTime={DAY_STARTS}
      step={30}
      timeslots={2}
      length={AGENDA_DAYS}
      tooltipAccessor={titleOf}
      selectable={false}
      style={{ height: '100%' }}
    />
  );
});
