// The saved call as the page holds it; "call.json" is its file form.
import type { Speaker } from '../foundation/records';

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
export function otherAttendees(record: CallRecord): Attendee[] {
  return record.event?.attendees.filter((a) => !a.isMe) ?? [];
}

export function cloneCall(record: CallRecord): CallRecord {
  return structuredClone(record);
}
