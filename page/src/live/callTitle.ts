import type { CalendarEvent } from '../library/record';
import { dateParts, shortName, timeText, weekdayNames } from '../foundation/dates';
import { cutChars } from '../foundation/strings';

export interface TitleSource {
  event?: Pick<CalendarEvent, 'title'>;
  brief: string;
  startedAt: Date;
  app?: string;
}

/** The saved call's title: the event's, else the brief's first sentence, else the day and time. */
export function callTitle({ event, brief, startedAt, app }: TitleSource): string {
  if (event) return event.title;
  const firstSentence = cutChars(brief.split('.')[0]?.trim() ?? '', 60);
  if (firstSentence !== '') return firstSentence;
  const parts = dateParts(startedAt);
  const when = `Call ${shortName(weekdayNames[parts.weekday] ?? '')} ${timeText(parts)}`;
  return app ? `${when} on ${app}` : when;
}
