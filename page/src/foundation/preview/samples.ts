import { addDays, startOfDay } from '../dates';

export interface SampleAttendee {
  name: string;
  email: string;
  isMe: boolean;
}

export interface SampleEvent {
  id: string;
  title: string;
  start: Date;
  end: Date;
  attendees: SampleAttendee[];
  meetingURL?: string;
  notes?: string;
}

export const sampleUser = { name: 'Alex Rivera', email: 'alex@example.com' };

const me: SampleAttendee = { ...sampleUser, isMe: true };

function at(day: Date, hours: number, minutes: number): Date {
  const date = new Date(day);
  date.setHours(hours, minutes, 0, 0);
  return date;
}

/** Three coming meetings, made afresh from the current time at each calendar request. */
export function sampleEvents(now: Date): SampleEvent[] {
  const soon = new Date(now.getTime() + 100 * 60_000);
  soon.setSeconds(0, 0);
  const tomorrow = addDays(startOfDay(now), 1);
  return [
    {
      id: 'preview-event-1',
      title: 'Acme pilot review',
      start: soon,
      end: new Date(soon.getTime() + 30 * 60_000),
      attendees: [
        me,
        { name: 'Dana Kim', email: 'dana@acme.example', isMe: false },
        { name: 'Sam Ortiz', email: 'sam@acme.example', isMe: false },
      ],
      meetingURL: 'https://meet.example.com/acme-pilot',
      notes: 'Walk through pilot results and agree on next steps.',
    },
    {
      id: 'preview-event-2',
      title: 'Globex intro call',
      start: at(tomorrow, 9, 30),
      end: at(tomorrow, 10, 0),
      attendees: [me, { name: 'Jo Park', email: 'jo@globex.example', isMe: false }],
      meetingURL: 'https://meet.example.com/globex-intro',
    },
    {
      id: 'preview-event-3',
      title: 'Mock interview practice',
      start: at(tomorrow, 15, 0),
      end: at(tomorrow, 15, 30),
      attendees: [me],
    },
  ];
}
