// Small builders of calls and calendar events for tests.
import type { Attendee, CalendarEvent, CallRecord } from '../callRecord';

export function person(email: string | undefined, name?: string, isMe = false): Attendee {
  return { isMe, ...(email !== undefined ? { email } : {}), ...(name !== undefined ? { name } : {}) };
}

export function me(email = 'me@acme.test', name = 'Me Myself'): Attendee {
  return person(email, name, true);
}

export function testEvent(id: string, fields: Partial<CalendarEvent> = {}): CalendarEvent {
  const start = fields.start ?? new Date(Date.UTC(2025, 2, 4, 15));
  return {
    id,
    title: `Event ${id}`,
    start,
    end: new Date(start.getTime() + 30 * 60_000),
    attendees: [],
    ...fields,
  };
}

export function testCall(id: string, fields: Partial<CallRecord> = {}): CallRecord {
  return {
    id,
    title: `Call ${id}`,
    startedAt: new Date(Date.UTC(2025, 2, 4, 15)),
    brief: '',
    lines: [],
    suggestions: [],
    notes: '',
    ...fields,
  };
}

/** A call whose event has these attendees besides the user. */
export function callWith(id: string, attendees: Attendee[], fields: Partial<CallRecord> = {}): CallRecord {
  return testCall(id, { event: testEvent(`ev-${id}`, { attendees: [me(), ...attendees] }), ...fields });
}
