// The "call.json" text of a record: kept members first, known keys over them.
import type {
  ActionItem,
  Attendee,
  CalendarEvent,
  CallLine,
  CallRecord,
  CallSuggestion,
  CallSummary,
  Coaching,
  ImproveEntry,
  Kept,
} from './callRecord';
import { isoSeconds } from '../foundation/ids';
import { type WritableJson, writeCallJson } from './writeCallJson';

type Members = { [key: string]: WritableJson };

function withKept(source: Kept, known: Members): Members {
  return { ...source.extra, ...known };
}

const date = (d: Date | undefined): string | undefined => (d ? isoSeconds(d) : undefined);

function attendeeJson(a: Attendee): Members {
  return withKept(a, { name: a.name, email: a.email, isMe: a.isMe });
}

export function calendarEventJson(e: CalendarEvent): Members {
  return withKept(e, {
    id: e.id,
    title: e.title,
    start: date(e.start),
    end: date(e.end),
    attendees: e.attendees.map(attendeeJson),
    location: e.location,
    notes: e.notes,
    meetingURL: e.meetingURL,
    calendar: e.calendar,
  });
}

function lineJson(l: CallLine): Members {
  return withKept(l, { speaker: l.speaker, text: l.text, at: date(l.at) });
}

function suggestionJson(s: CallSuggestion): Members {
  return withKept(s, {
    at: date(s.at),
    prompt: s.prompt,
    say: s.say,
    more: s.more,
    notes: s.notes,
    sources: s.sources,
  });
}

function actionItemJson(i: ActionItem): Members {
  return withKept(i, { id: i.id, text: i.text, owner: i.owner, due: i.due, done: i.done });
}

function improveJson(i: ImproveEntry): Members {
  return withKept(i, { moment: i.moment, suggestion: i.suggestion, betterLine: i.betterLine });
}

function coachingJson(c: Coaching): Members {
  return withKept(c, {
    wentWell: c.wentWell,
    improve: c.improve.map(improveJson),
    missedQuestions: c.missedQuestions,
    nextTime: c.nextTime,
  });
}

function summaryJson(s: CallSummary): Members {
  return withKept(s, {
    overview: s.overview,
    keyPoints: s.keyPoints,
    decisions: s.decisions,
    actionItems: s.actionItems.map(actionItemJson),
    followUps: s.followUps,
    followUpEmail: s.followUpEmail,
    coaching: s.coaching && coachingJson(s.coaching),
    generatedAt: date(s.generatedAt),
  });
}

export function callJson(r: CallRecord): Members {
  return withKept(r, {
    id: r.id,
    title: r.title,
    startedAt: date(r.startedAt),
    endedAt: date(r.endedAt),
    app: r.app,
    event: r.event && calendarEventJson(r.event),
    brief: r.brief,
    persona: r.persona,
    pack: r.pack,
    template: r.template,
    lines: r.lines.map(lineJson),
    suggestions: r.suggestions.map(suggestionJson),
    notes: r.notes,
    summary: r.summary && summaryJson(r.summary),
    folders: r.folders,
  });
}

export function serializeCall(record: CallRecord): string {
  return writeCallJson(callJson(record));
}
