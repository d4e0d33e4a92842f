import { useStore, useTick } from '../../../foundation/hooks';
import { monthNames, shortName, startOfDay, timeRangeText, weekdayNames } from '../../../foundation/dates';
import { Button, Card, ErrorLine } from '../../../foundation/ui';
import type { CalendarEvent } from '../../../library/record';
import { useApp } from '../../appReact';
import { connectCalendar } from '../connectCalendar';

export const CALENDAR_EVENTS = 8;

/** The first events that have not ended, grouped by their local day, in order. */
export function eventDays(
  events: readonly CalendarEvent[],
  now: Date,
  limit = CALENDAR_EVENTS,
): { day: Date; events: CalendarEvent[] }[] {
  const coming = events
    .filter((event) => event.end.getTime() > now.getTime())
    .sort((a, b) => a.start.getTime() - b.start.getTime())
    .slice(0, limit);
  const days: { day: Date; events: CalendarEvent[] }[] = [];
  for (const event of coming) {
    const day = startOfDay(event.start);
    const last = days[days.length - 1];
    if (last && last.day.getTime() === day.getTime()) last.events.push(event);
    else days.push({ day, events: [event] });
  }
  return days;
}

function EventRow({ event, now }: { event: CalendarEvent; now: Date }) {
  const { navigation } = useApp();
  const underWay = event.start.getTime() <= now.getTime();
  return (
    <button
      type="button"
      className="open-row coming-up__event"
      onClick={() => navigation.open({ kind: 'meeting', meeting: { kind: 'event', event } })}
    >
      <span className={`coming-up__bar${underWay ? ' coming-up__bar--live' : ''}`} aria-hidden="true" />
      <span className="coming-up__event-text">
        <span className="coming-up__title">{event.title}</span>
        <span className="coming-up__time">{`${underWay ? 'Now · ' : ''}${timeRangeText(event.start, event.end)}`}</span>
      </span>
    </button>
  );
}

/** The calendar card of the home page: what is coming up, or how to connect the calendar. */
export function ComingUpCalendar() {
  const { calendar, auth, adapter } = useApp();
  useStore(calendar);
  useStore(auth);
  useTick(30_000);
  if (auth.token === undefined) return null;
  if (!calendar.connected) {
    return (
      <Card className="coming-up coming-up--connect">
        <h2 className="coming-up__heading">Connect your calendar</h2>
        <p className="ui-secondary">
          norvu shows what's coming up, opens a note for each meeting, names calls, and knows who's on them.
        </p>
        <div>
          <Button
            variant="primary"
            icon="calendar"
            onClick={() => void connectCalendar(calendar.connectUrl, adapter).catch(() => undefined)}
          >
            Connect Google Calendar
          </Button>
        </div>
        <ErrorLine>{calendar.error}</ErrorLine>
      </Card>
    );
  }
  const now = new Date();
  const today = startOfDay(now).getTime();
  const days = eventDays(calendar.events, now);
  const email = auth.me?.email;
  return (
    <Card className="coming-up">
      {days.length === 0 ? (
        <p className="coming-up__none ui-secondary">Nothing on your calendar for the next two weeks.</p>
      ) : (
        days.map(({ day, events }) => (
          <div className="coming-up__day" key={day.getTime()}>
            <div className="coming-up__date">
              <span className="coming-up__day-number">{day.getDate()}</span>
              <span className="coming-up__month">
                {monthNames[day.getMonth()]}
                {day.getTime() === today && <span className="coming-up__today" role="img" aria-label="Today" />}
              </span>
              <span className="coming-up__weekday">{shortName(weekdayNames[day.getDay()] ?? '')}</span>
            </div>
            <div className="coming-up__events">
              {events.map((event) => (
                <EventRow key={event.id} event={event} now={now} />
              ))}
            </div>
          </div>
        ))
      )}
      <ErrorLine>{calendar.error}</ErrorLine>
      <div className="coming-up__footer">
        <span className="ui-faint">{`Google Calendar${email ? ` (${email})` : ''}`}</span>
        <Button variant="ghost" icon="refresh" onClick={() => void calendar.refresh()}>
          Refresh
        </Button>
      </div>
    </Card>
  );
}
