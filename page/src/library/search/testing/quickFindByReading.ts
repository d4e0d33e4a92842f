// Quick find as a plain reading of every call and person on each keystroke: what quick find answered
// before it kept an index, the reference its answers are held to (and the page benchmark's baseline).
import { type Attendee, type CalendarEvent, callDigest, type CallHead } from '../../record';
import { isMeetingRoomDomain, mailDomain, personalMailDomains } from '../../lists';
import type { MeetingMatch, PeopleAndCompanies, PersonMatch } from '../quickFind';

/** Both lists of quick find for a query, by reading every call and person. */
export function readingEveryCall(
  query: string,
  calls: readonly CallHead[],
  events: readonly CalendarEvent[],
): { meetings: MeetingMatch[]; peopleAndCompanies: PeopleAndCompanies } {
  return {
    meetings: matchMeetings(query, calls, events),
    peopleAndCompanies: matchPeopleAndCompanies(query, calls, events),
  };
}

const MAX_MEETINGS = 8;
const MAX_PEOPLE = 4;
const MAX_PEOPLE_UNASKED = 3;
const MAX_COMPANIES = 3;

function queryWords(query: string): string[] {
  return query
    .trim()
    .toLocaleLowerCase()
    .split(/\s+/)
    .filter((word) => word !== '');
}

function searchable(texts: readonly (string | undefined)[]): string {
  return texts
    .filter((part) => part !== undefined)
    .join('\n')
    .toLocaleLowerCase();
}

function matchesAll(words: readonly string[], texts: readonly (string | undefined)[]): boolean {
  const text = searchable(texts);
  return words.every((word) => text.includes(word));
}

// A call's head is replaced, never changed, when the call changes, so its searchable text is worked out
// once per head rather than on every keystroke.
const callTexts = new WeakMap<CallHead, string>();

function callText(call: CallHead): string {
  let text = callTexts.get(call);
  if (text === undefined) {
    text = searchable([call.title, ...attendeeTexts(call.event?.attendees ?? []), call.notes, callDigest(call)]);
    callTexts.set(call, text);
  }
  return text;
}

const attendeeTexts = (attendees: readonly Attendee[]): (string | undefined)[] =>
  attendees.flatMap((attendee) => [attendee.name, attendee.email]);

/** The calendar events not yet recorded, earliest first, then the saved calls, newest first: 8 at most. */
function matchMeetings(query: string, calls: readonly CallHead[], events: readonly CalendarEvent[]): MeetingMatch[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const { newest, recorded } = callOrder(calls);
  const found: MeetingMatch[] = [...events]
    .filter((event) => !recorded.has(event.id))
    .sort((a, b) => a.start.getTime() - b.start.getTime())
    .filter((event) => matchesAll(words, [event.title, ...attendeeTexts(event.attendees)]))
    .map((event): MeetingMatch => ({ kind: 'event', event }))
    .slice(0, MAX_MEETINGS);
  // Newest first, stopping at the eighth match: a short word typed into a large library matches most calls.
  for (const call of newest) {
    if (found.length >= MAX_MEETINGS) break;
    const text = callText(call);
    if (words.every((word) => text.includes(word))) found.push({ kind: 'call', call });
  }
  return found;
}

// A list of calls is replaced, never changed: its order and the events it recorded are worked out once
// per list rather than on every keystroke.
const callOrders = new WeakMap<readonly CallHead[], { newest: CallHead[]; recorded: Set<string> }>();

function callOrder(calls: readonly CallHead[]): { newest: CallHead[]; recorded: Set<string> } {
  let order = callOrders.get(calls);
  if (!order) {
    order = {
      newest: [...calls].sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime()),
      recorded: new Set(calls.flatMap((call) => (call.event ? [call.event.id] : []))),
    };
    callOrders.set(calls, order);
  }
  return order;
}

/** The people met (or about to be met) and their companies that match every word typed. */
function matchPeopleAndCompanies(
  query: string,
  calls: readonly CallHead[],
  events: readonly CalendarEvent[],
): PeopleAndCompanies {
  const words = queryWords(query);
  const { people, companies } = everyone(calls, events);
  const limit = words.length === 0 ? MAX_PEOPLE_UNASKED : MAX_PEOPLE;
  return {
    people: people.filter((p) => matchesAll(words, [p.name, p.email])).slice(0, limit),
    companies: companies.filter((domain) => matchesAll(words, [domain])).slice(0, MAX_COMPANIES),
  };
}

// The lists are replaced, never changed, when a call or the calendar changes: the people and companies
// they hold are worked out once per pair of lists rather than on every keystroke.
const everyoneOf = new WeakMap<readonly CallHead[], { events: readonly CalendarEvent[]; found: PeopleAndCompanies }>();

/** Every person met or about to be met, and their companies, in the order the quick find lists them. */
function everyone(calls: readonly CallHead[], events: readonly CalendarEvent[]): PeopleAndCompanies {
  const known = everyoneOf.get(calls);
  if (known?.events === events) return known.found;
  const recorded = new Set(calls.flatMap((call) => (call.event ? [call.event.id] : [])));
  const attendees = [
    ...[...events]
      .filter((event) => !recorded.has(event.id))
      .sort((a, b) => a.start.getTime() - b.start.getTime())
      .flatMap((event) => event.attendees),
    ...[...calls]
      .sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime())
      .flatMap((call) => call.event?.attendees ?? []),
  ];
  const ownDomains = new Set(
    attendees
      .filter((a) => a.isMe)
      .flatMap((a) => {
        const domain = mailDomain(a.email);
        return domain === undefined ? [] : [domain];
      }),
  );

  const people = new Map<string, PersonMatch>();
  const companies = new Set<string>();
  for (const attendee of attendees) {
    if (attendee.isMe) continue;
    const key = attendee.email?.toLowerCase() || attendee.name;
    if (key === undefined || key === '') continue;
    if (!people.has(key)) {
      const email = attendee.email || undefined;
      people.set(key, { name: attendee.name || attendee.email || 'Unknown', ...(email ? { email } : {}) });
    }
    const domain = mailDomain(attendee.email);
    if (domain && !personalMailDomains.has(domain) && !ownDomains.has(domain) && !isMeetingRoomDomain(domain)) {
      companies.add(domain);
    }
  }
  const found = { people: [...people.values()], companies: [...companies] };
  everyoneOf.set(calls, { events, found });
  return found;
}
