// The board's calendar: right to left, Arabic labels from date-fns's `ar` locale, weeks from
// Saturday, 08:00 to 22:00 in half-hour slots. The board owns the view, the date and the selection.
import { format, getDay, startOfWeek } from 'date-fns';
import { ar } from 'date-fns/locale/ar';
import { memo, useLayoutEffect, useRef } from 'react';
import { Calendar, dateFnsLocalizer, type Formats, type HeaderProps, type Messages, type View } from 'react-big-calendar';
import { AGENDA_DAYS, type CalendarEvent, type CalendarView } from './calendarEvents';

// The Arabic locale starts its weeks on Saturday, so every view does. The localizer never parses
// text, so date-fns's parser stays out of the bundle.
const localizer = dateFnsLocalizer({ format, startOfWeek, getDay, locales: { ar } });

// Only the time of day counts for the visible hours.
const dayStarts = new Date(1970, 0, 1, 8, 0, 0);

/**
 * The day and week views' day titles as plain text: the component's own title is a column header,
 * which its time views place in no table row (the month view's titles keep theirs: they are in one).
 */
function DayTitle({ label }: HeaderProps) {
  return <span>{label}</span>;
}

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
  components: { day: { header: DayTitle }, week: { header: DayTitle } },
  // The event's tooltip is its title: the component's own default.
} as const;

const SCROLLED_REGIONS = '.rbc-time-content, .rbc-agenda-view';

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
  const frame = useRef<HTMLDivElement>(null);

  // The hours of a day and the agenda scroll within the calendar: with no appointment to focus in
  // them, the keyboard reaches them itself to scroll them.
  useLayoutEffect(() => {
    for (const region of frame.current?.querySelectorAll<HTMLElement>(SCROLLED_REGIONS) ?? []) region.tabIndex = 0;
  }, [view, date, events]);

  return (
    <div ref={frame} className="board-calendar-frame">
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
    </div>
  );
});
