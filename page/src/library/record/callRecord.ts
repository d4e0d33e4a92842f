// The saved call as the page holds it; "call.json" is its file form.
import type { Speaker } from '../../foundation/records';

export type JsonValue = null | boolean | number | string | JsonValue[] | JsonObject;
export type JsonObject = { [key: string]: JsonValue };

/** Members this version does not know, kept so that a rewrite loses nothing. */
export interface Kept {
  extra?: JsonObject;
}

export interface Attendee extends Kept {
  name?: string;
  email?: string;
  isMe: boolean;
}

export interface CalendarEvent extends Kept {
  id: string;
  title: string;
  start: Date;
  end: Date;
  attendees: Attendee[];
  location?: string;
  notes?: string;
  meetingURL?: string;
  calendar?: string;
}

export interface CallLine extends Kept {
  speaker: Speaker;
  text: string;
  at: Date;
}

export interface CallSuggestion extends Kept {
  at: Date;
  prompt?: string;
  say: string;
  more?: string;
  notes: string[];
  sources: string[];
}

export interface ActionItem extends Kept {
  id: string;
  text: string;
  owner?: string;
  due?: string;
  done: boolean;
}

export interface ImproveEntry extends Kept {
  moment: string;
  suggestion: string;
  betterLine?: string;
}

export interface Coaching extends Kept {
  wentWell: string[];
  improve: ImproveEntry[];
  missedQuestions: string[];
  nextTime: string[];
}

export interface CallSummary extends Kept {
  overview: string;
  keyPoints: string[];
  decisions: string[];
  actionItems: ActionItem[];
  followUps: string[];
  followUpEmail?: string;
  coaching?: Coaching;
  generatedAt: Date;
}

export interface CallRecord extends Kept {
  id: string;
  title: string;
  startedAt: Date;
  endedAt?: Date;
  app?: string;
  event?: CalendarEvent;
  brief: string;
  persona?: string;
  pack?: string;
  template?: string;
  lines: CallLine[];
  suggestions: CallSuggestion[];
  notes: string;
  summary?: CallSummary;
  folders?: string[];
}

/** The attendees other than the user, in their order. */
export function otherAttendees(record: Pick<CallRecord, 'event'>): Attendee[] {
  return record.event?.attendees.filter((a) => !a.isMe) ?? [];
}

/**
 * A deep copy, as structuredClone makes it. The lines of a long call are most of it, and a line of
 * the three usual members is copied by hand, which is several times faster; anything else goes
 * through structuredClone. Members keep their order.
 */
export function cloneCall(record: CallRecord): CallRecord {
  const copy: Record<string, unknown> = {};
  const rest = structuredClone({ ...record, lines: [] });
  for (const key of Object.keys(record)) {
    copy[key] = key === 'lines' ? record.lines.map(cloneLine) : rest[key as keyof CallRecord];
  }
  return copy as unknown as CallRecord;
}

function cloneLine(line: CallLine): CallLine {
  const keys = Object.keys(line);
  const plain =
    keys.length === 3 && keys[0] === 'speaker' && keys[1] === 'text' && keys[2] === 'at' && line.at instanceof Date;
  return plain ? { speaker: line.speaker, text: line.text, at: new Date(line.at.getTime()) } : structuredClone(line);
}
