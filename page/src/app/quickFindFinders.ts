// The search palette's finders over quick find, the saved calls and the calendar.
import type { CalendarEvent, CallHead } from '../library/record';
import type { QuickFind } from '../library/search';
import type { PaletteFinders } from './paletteEntries';

export interface QuickFindSources {
  calls: () => readonly CallHead[];
  events: () => readonly CalendarEvent[];
  folders: PaletteFinders['folders'];
}

export function quickFindFinders(quickFind: QuickFind, { calls, events, folders }: QuickFindSources): PaletteFinders {
  return {
    peopleAndCompanies: (query) => quickFind.matchPeopleAndCompanies(query, calls(), events()),
    meetings: (query) =>
      quickFind
        .findMeetings(query, calls(), events())
        .map((match) =>
          match.kind === 'event'
            ? { title: match.event.title, meeting: { kind: 'event' as const, event: match.event } }
            : { title: match.call.title, meeting: { kind: 'call' as const, id: match.call.id } },
        ),
    searched: (query) => quickFind.searchedSoFar(query, calls()),
    folders,
    prepare: () => void quickFind.prepare(calls()),
    subscribe: (listener) => quickFind.subscribe(listener),
  };
}
