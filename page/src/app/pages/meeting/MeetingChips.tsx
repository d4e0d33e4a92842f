import { dayLabel, timeRangeText } from '../../../foundation/dates';
import { attendeeName } from '../../../foundation/strings';
import { Icon } from '../../../foundation/ui';
import type { CalendarEvent } from '../../../library/record';
import { JoinMeetingButton } from '../../meeting/JoinMeetingButton';

/** The first two other attendees and " +<n>", or "Me"; every attendee in the tooltip. */
export function attendeeChipText(event: CalendarEvent | undefined): { text: string; tooltip: string } {
  const everyone = event?.attendees ?? [];
  const others = everyone.filter((attendee) => !attendee.isMe).map(attendeeName);
  const tooltip = everyone.map(attendeeName).join(', ');
  if (others.length === 0) return { text: 'Me', tooltip };
  const shown = others.slice(0, 2).join(', ');
  return { text: others.length > 2 ? `${shown} +${others.length - 2}` : shown, tooltip };
}

/** The meeting's day and time, who is on it, and its join button. */
export function MeetingChips({ event, now }: { event: CalendarEvent | undefined; now: Date }) {
  const people = attendeeChipText(event);
  const when = event ? `${dayLabel(event.start, now)} · ${timeRangeText(event.start, event.end)}` : dayLabel(now, now);
  return (
    <div className="meeting-chips">
      <span className="chip">
        <Icon name="calendar" size={13} />
        {when}
      </span>
      <span className="chip" title={people.tooltip || undefined}>
        <Icon name="users" size={13} />
        {people.text}
      </span>
      <JoinMeetingButton meetingURL={event?.meetingURL} />
    </div>
  );
}
