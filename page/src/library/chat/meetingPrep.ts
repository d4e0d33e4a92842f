// Preparing for a meeting: which upcoming meeting a question asks about, the earlier calls related to
// it, and the brief's prompt.
import { dateParts, localTimeZone } from '../../foundation/dates';
import { charCount, foldText } from '../../foundation/strings';
import { searchTerms } from '../../text/topicMatching';
import {
  type CalendarEvent,
  callDigest,
  type CallHead,
  type CallRecord,
  otherAttendees,
  transcriptText,
} from '../record';
import { dateTimeText, eventLine, nowLine, oneLine } from './chatPrompts';

export const RELATED_CALLS = 8;
export const PREP_BUDGET = 60_000;
export const PREP_TRANSCRIPT_WITH_NOTES = 2_000;
/** A call's transcript is added only when more room than this is left for it. */
export const TRANSCRIPT_ROOM = 400;
const INVITE_NOTES = 1_500;
const MIN_NAME_TERM = 3;

/** Words of meeting titles that say nothing about what a meeting is about. */
export const meetingWords: ReadonlySet<string> = new Set([
  'sync',
  'chat',
  'catch',
  'intro',
  'check',
  'weekly',
  'daily',
  '1',
  'x',
  'v',
]);

const PREP_WORDS: ReadonlySet<string> = new Set(['prep', 'brief', 'prepare', 'ready', 'next', 'upcoming']);

// Whole words only: "briefly", "debrief", "prepaid" and "prepayment" ask for no brief.
const ASKS_TO_PREPARE = /(?<![\p{L}\p{N}])(?:prep|brief|prepare|get\s+ready)(?![\p{L}\p{N}])/u;

const CLOCK_TIME = /(?<![\p{N}:])(\p{N}{1,2})(?::(\p{N}{2}))?(?!\p{N})(?:\s*(am|pm)(?![\p{L}\p{N}]))?/gu;

/** The first clock time a text names ("3pm", "15:00", "9:30 am"), as the hour and minute of a day. */
export function timeMention(text: string): { hour: number; minute: number } | undefined {
  for (const match of foldText(text).matchAll(CLOCK_TIME)) {
    const [, hourText = '', minuteText, half] = match;
    if (minuteText === undefined && half === undefined) continue;
    let hour = Number(hourText);
    const minute = minuteText === undefined ? 0 : Number(minuteText);
    if (!Number.isInteger(hour) || !Number.isInteger(minute) || hour > 23 || minute > 59) continue;
    if (half === 'pm' && hour < 12) hour += 12;
    else if (half === 'am' && hour === 12) hour = 0;
    return { hour, minute };
  }
  return undefined;
}

/** A title's terms that may say what a meeting is about. */
function titleTerms(title: string): Set<string> {
  return new Set(searchTerms(title).filter((term) => !meetingWords.has(term)));
}

function nameTerms(event: CalendarEvent): string[] {
  return event.attendees
    .filter((attendee) => !attendee.isMe)
    .flatMap((attendee) => searchTerms(attendee.name ?? ''))
    .filter((term) => charCount(term) >= MIN_NAME_TERM);
}

/** The upcoming meeting a question asks to prepare for, or nothing. */
export function prepTarget(
  question: string,
  events: readonly CalendarEvent[],
  now: Date,
  zone: string = localTimeZone(),
): CalendarEvent | undefined {
  if (!ASKS_TO_PREPARE.test(foldText(question))) return undefined;
  const upcoming = events
    .filter((event) => event.end.getTime() > now.getTime())
    .sort((a, b) => a.start.getTime() - b.start.getTime());
  if (upcoming.length === 0) return undefined;

  const time = timeMention(question);
  if (time) {
    const at = upcoming.find((event) => {
      const start = dateParts(event.start, zone);
      return start.hour === time.hour && start.minute === time.minute;
    });
    if (at) return at;
  }

  const asked = new Set(searchTerms(question).filter((term) => !PREP_WORDS.has(term)));
  let best: CalendarEvent | undefined;
  let bestCount = 0;
  for (const event of upcoming) {
    const terms = new Set([...titleTerms(event.title), ...nameTerms(event)]);
    let count = 0;
    for (const term of terms) if (asked.has(term)) count++;
    if (count > bestCount) {
      best = event;
      bestCount = count;
    }
  }
  return best ?? upcoming[0];
}

const folded = (text: string | undefined): string => foldText(text?.trim() ?? '');

/** Earlier calls related to an event (the same people, the same event, a like title), best first. */
export function relatedCalls<C extends CallHead>(
  event: CalendarEvent,
  calls: readonly C[],
  max: number = RELATED_CALLS,
): C[] {
  const others = event.attendees.filter((attendee) => !attendee.isMe);
  const emails = new Set(others.map((a) => folded(a.email)).filter((email) => email !== ''));
  const names = new Set(others.map((a) => folded(a.name)).filter((name) => name !== ''));
  const eventTerms = titleTerms(event.title);
  const scored: { call: C; score: number }[] = [];
  for (const call of calls) {
    if (call.startedAt.getTime() >= event.start.getTime()) continue;
    let score = 0;
    for (const attendee of otherAttendees(call)) {
      const email = folded(attendee.email);
      const name = folded(attendee.name);
      if (email !== '' && emails.has(email)) score += 3;
      else if (name !== '' && names.has(name)) score += 2;
    }
    if (call.event?.id === event.id) score += 2;
    const callTerms = titleTerms(call.title);
    const all = new Set([...eventTerms, ...callTerms]);
    if (all.size > 0) {
      let shared = 0;
      for (const term of callTerms) if (eventTerms.has(term)) shared++;
      score += (3 * shared) / all.size;
    }
    if (score >= 1) scored.push({ call, score });
  }
  return scored
    .sort((a, b) => b.score - a.score || b.call.startedAt.getTime() - a.call.startedAt.getTime())
    .slice(0, max)
    .map((entry) => entry.call);
}

/** "[call:<id>] <title> · <date>". */
export function relatedCallHeading(call: CallHead, zone: string): string {
  return `[call:${call.id}] ${call.title} · ${dateTimeText(call.startedAt, zone)}`;
}

/**
 * The related calls for a prompt, each given an even share of the budget: its heading and digest,
 * then its transcript in whatever room the share still has, up to `transcriptLimit` (none when it answers nothing).
 */
export function relatedCallsText(
  related: readonly CallRecord[],
  zone: string,
  budget: number,
  transcriptLimit: (call: CallRecord) => number | undefined,
): string {
  if (related.length === 0) return 'None found.';
  const share = Math.floor(budget / related.length);
  return related
    .map((call) => {
      const digest = callDigest(call);
      const block = [relatedCallHeading(call, zone), ...(digest === '' ? [] : [digest])].join('\n');
      const limit = transcriptLimit(call);
      const room = share - charCount(block) - charCount('\nTranscript:\n');
      if (limit === undefined || room <= TRANSCRIPT_ROOM) return `${block}\n`;
      const transcript = transcriptText(call, Math.min(room, limit)).trimEnd();
      return transcript === '' ? `${block}\n` : `${block}\nTranscript:\n${transcript}\n`;
    })
    .join('\n');
}

/** The rules of a meeting brief. */
export const prepRules = [
  'You are norvu, preparing the user for an upcoming meeting from their own past calls. Write a brief they can read in a minute.',
  '',
  'Sections, in this order, each short:',
  '**Who** — the people, their role or company if the records show it.',
  '**History** — what happened in earlier calls, newest first, with dates.',
  '**Open promises** — commitments not yet done: what the user owes them, then what they owe the user.',
  '**Goals** — two or three goals for this meeting.',
  '**Questions** — three questions worth asking.',
  '',
  'Rules:',
  '- Use only the meeting and the earlier calls below. Without earlier calls, say this looks like a first meeting and keep to the invite.',
  '- Cite each call you use inline as [[call:<id>]], one id per marker. Never invent an id.',
  '- In transcripts, YOU is the user and THEM is everyone else on the call.',
  '- Plain Markdown, with no headings beyond the bold section names.',
  '- Language: write in the language of the earlier calls, or of the invite if there are none. Keep the bold section names in English.',
].join('\n');

/** The system and user texts of a brief for an upcoming meeting. */
export function prepPrompt(
  event: CalendarEvent,
  related: readonly CallRecord[],
  now: Date,
  zone: string,
  question: string,
): { system: string; user: string } {
  const meeting = [eventLine(event, now, zone)];
  const notes = oneLine(event.notes ?? '', INVITE_NOTES);
  if (notes !== '') meeting.push('', 'Invite notes:', notes);
  const system = [
    prepRules,
    '',
    nowLine(now, zone),
    '',
    '## The meeting',
    '',
    ...meeting,
    '',
    '## Earlier related calls, most related first',
    '',
    relatedCallsText(related, zone, PREP_BUDGET, (call) =>
      call.summary ? PREP_TRANSCRIPT_WITH_NOTES : Number.POSITIVE_INFINITY,
    ),
  ].join('\n');
  const ask = question.trim() === '' ? 'Prep me for this meeting.' : question.trim();
  const user = `${ask}\n\nMeeting: ${event.title}, ${dateTimeText(event.start, zone)}.`;
  return { system, user };
}
