// The "call.json" text of a record: kept members first, known keys over them.
import {
  type ActionItem,
  type Attendee,
  type CalendarEvent,
  type CallLine,
  type CallRecord,
  type CallSuggestion,
  type CallSummary,
  type Coaching,
  type ImproveEntry,
  type Kept,
  type WritableJson,
  writeCallJson,
} from '../record';
import { isoSeconds } from '../../foundation/ids';

type Members = { [key: string]: WritableJson };

// Known members are listed in code-unit order so the writer seldom needs to sort them.
function withKept(source: Kept, known: Members): Members {
  return source.extra === undefined ? known : { ...source.extra, ...known };
}

const date = (d: Date | undefined): string | undefined => (d ? isoSeconds(d) : undefined);

function attendeeJson(a: Attendee): Members {
  return withKept(a, { email: a.email, isMe: a.isMe, name: a.name });
}

export function calendarEventJson(e: CalendarEvent): Members {
  return withKept(e, {
    attendees: e.attendees.map(attendeeJson),
    calendar: e.calendar,
    end: date(e.end),
    id: e.id,
    location: e.location,
    meetingURL: e.meetingURL,
    notes: e.notes,
    start: date(e.start),
    title: e.title,
  });
}

function lineJson(l: CallLine): Members {
  return withKept(l, { at: date(l.at), speaker: l.speaker, text: l.text });
}

function suggestionJson(s: CallSuggestion): Members {
  return withKept(s, {
    at: date(s.at),
    more: s.more,
    notes: s.notes,
    prompt: s.prompt,
    say: s.say,
    sources: s.sources,
  });
}

function actionItemJson(i: ActionItem): Members {
  return withKept(i, { done: i.done, due: i.due, id: i.id, owner: i.owner, text: i.text });
}

function improveJson(i: ImproveEntry): Members {
  return withKept(i, { betterLine: i.betterLine, moment: i.moment, suggestion: i.suggestion });
}

function coachingJson(c: Coaching): Members {
  return withKept(c, {
    improve: c.improve.map(improveJson),
    missedQuestions: c.missedQuestions,
    nextTime: c.nextTime,
    wentWell: c.wentWell,
  });
}

function summaryJson(s: CallSummary): Members {
  return withKept(s, {
    actionItems: s.actionItems.map(actionItemJson),
    coaching: s.coaching && coachingJson(s.coaching),
    decisions: s.decisions,
    followUpEmail: s.followUpEmail,
    followUps: s.followUps,
    generatedAt: date(s.generatedAt),
    keyPoints: s.keyPoints,
    overview: s.overview,
  });
}

export function callJson(r: CallRecord): Members {
  return withKept(r, {
    app: r.app,
    brief: r.brief,
    endedAt: date(r.endedAt),
    event: r.event && calendarEventJson(r.event),
    folders: r.folders,
    id: r.id,
    lines: r.lines.map(lineJson),
    notes: r.notes,
    pack: r.pack,
    persona: r.persona,
    startedAt: date(r.startedAt),
    suggestions: r.suggestions.map(suggestionJson),
    summary: r.summary && summaryJson(r.summary),
    template: r.template,
    title: r.title,
  });
}

export function serializeCall(record: CallRecord): string {
  return writeCallJson(callJson(record));
}
