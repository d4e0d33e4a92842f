// The prompt pieces every chat over calls shares: times written in a named zone, one-line texts,
// calendar lines, the earlier turns of a conversation, and the calls chat's own system text.
import { dateParts, monthNames, pad2, shortName, weekdayNames } from '../../foundation/dates';
import { attendeeName, charCount, cutChars } from '../../foundation/strings';
import { chatLanguageRule } from '../../text/promptPack';
import type { SearchChunk, SearchCoverage } from '../search';
import { type Attendee, type CalendarEvent, callDuration, type CallHead, otherAttendees } from '../record';

export const HISTORY_MESSAGES = 10;
export const HISTORY_MESSAGE_LIMIT = 1_500;
export const INDEX_CALLS = 300;
export const INDEX_LIMIT = 90_000;
export const SCHEDULE_DAYS = 7;
const DAY_MS = 86_400_000;

/** "<Ddd> <D> <Mmm> <YYYY> <HH>:<MM>" in the given zone: "Tue 4 Mar 2025 15:00". */
export function dateTimeText(date: Date, zone: string): string {
  const p = dateParts(date, zone);
  const weekday = shortName(weekdayNames[p.weekday] ?? '');
  const month = shortName(monthNames[p.month - 1] ?? '');
  return `${weekday} ${p.day} ${month} ${p.year} ${pad2(p.hour)}:${pad2(p.minute)}`;
}

/** The non-empty lines joined by single spaces; past n code points, the first n − 1 and "…". */
export function oneLine(text: string, n: number): string {
  const joined = text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .join(' ');
  return charCount(joined) > n ? `${cutChars(joined, n - 1)}…` : joined;
}

/** The text cut to n code points with " [...]" after it when it was cut. */
export function cutMarked(text: string, n: number): string {
  return charCount(text) > n ? `${cutChars(text, n)} [...]` : text;
}

function fullName(attendee: Attendee): string {
  return attendee.name && attendee.email ? `${attendee.name} <${attendee.email}>` : attendeeName(attendee);
}

/** One calendar event for a prompt: when, what, with whom, where and its invite notes. */
export function eventLine(event: CalendarEvent, now: Date, zone: string): string {
  const end = dateParts(event.end, zone);
  const parts = [`${dateTimeText(event.start, zone)}–${pad2(end.hour)}:${pad2(end.minute)}`, event.title];
  if (event.start.getTime() <= now.getTime()) parts.push('in progress');
  const others = event.attendees.filter((attendee) => !attendee.isMe);
  if (others.length > 0) parts.push(`with ${others.slice(0, 10).map(fullName).join(', ')}`);
  const location = oneLine(event.location ?? '', 80);
  if (location !== '') parts.push(location);
  const notes = oneLine(event.notes ?? '', 200);
  if (notes !== '') parts.push(`notes: ${notes}`);
  return `- ${parts.join(' | ')}`;
}

/** The events not yet ended that start within the next 7 days, earliest first, or "Nothing scheduled.". */
export function scheduleText(events: readonly CalendarEvent[], now: Date, zone: string): string {
  const until = now.getTime() + SCHEDULE_DAYS * DAY_MS;
  const coming = events
    .filter((event) => event.end.getTime() > now.getTime() && event.start.getTime() <= until)
    .sort((a, b) => a.start.getTime() - b.start.getTime());
  return coming.length === 0 ? 'Nothing scheduled.' : coming.map((event) => eventLine(event, now, zone)).join('\n');
}

export interface HistoryMessage {
  role: 'user' | 'assistant';
  text: string;
}

/** The question with the conversation before it, so the model can follow "and the week before?". */
export function withHistory(question: string, history: readonly HistoryMessage[]): string {
  const earlier = history.slice(-HISTORY_MESSAGES).filter((message) => message.text.trim() !== '');
  if (earlier.length === 0) return question;
  const turns = earlier.map(
    (message) => `${message.role === 'user' ? 'User: ' : 'norvu: '}${cutMarked(message.text, HISTORY_MESSAGE_LIMIT)}\n`,
  );
  return ['Earlier in this conversation:', '', ...turns, 'Now answer this:', '', question].join('\n');
}

/** "Now: <date and time> (<zone>)". */
export function nowLine(now: Date, zone: string): string {
  return `Now: ${dateTimeText(now, zone)} (${zone})`;
}

/** One saved call in the calls chat's index. */
export function callIndexLine(call: CallHead, zone: string): string {
  const parts = [call.id, dateTimeText(call.startedAt, zone)];
  const minutes = Math.round(callDuration(call) / 60);
  if (minutes > 0) parts.push(`${minutes} min`);
  parts.push(call.title);
  const others = otherAttendees(call);
  if (others.length > 0) {
    const more = others.length > 6 ? ` +${others.length - 6}` : '';
    parts.push(`with ${others.slice(0, 6).map(attendeeName).join(', ')}${more}`);
  }
  const overview = call.summary?.overview ?? '';
  if (overview.trim() !== '') parts.push(oneLine(overview, 240));
  else if (call.brief.trim() !== '') parts.push(`Intent: ${oneLine(call.brief, 160)}`);
  return `- ${parts.join(' | ')}`;
}

/** The index of the calls, newest first, within 300 calls and 90,000 code points; and how many it lists. */
export function callIndex(calls: readonly CallHead[], zone: string): { lines: string[]; listed: number } {
  const newest = [...calls].sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime()).slice(0, INDEX_CALLS);
  const lines: string[] = [];
  let total = 0;
  for (const call of newest) {
    const line = callIndexLine(call, zone);
    const size = charCount(line) + (lines.length > 0 ? 1 : 0);
    if (total + size > INDEX_LIMIT) break;
    lines.push(line);
    total += size;
  }
  return { lines, listed: lines.length };
}

/** One search excerpt, headed by its call and where in the call it comes from. */
export function excerptText(chunk: SearchChunk, zone: string): string {
  const offset = Math.max(0, Math.floor(chunk.offset));
  const from =
    chunk.kind === 'summary' ? 'summary and notes' : `transcript from ${Math.floor(offset / 60)}:${pad2(offset % 60)}`;
  return `[call:${chunk.callID}] ${chunk.title} · ${dateTimeText(chunk.date, zone)} · ${from}\n${chunk.text}`;
}

/** The rules of the calls chat. */
export const chatSystemPrompt = [
  "You are norvu, the user's assistant for their own calls and meetings. You can read a log of their past calls and their calendar for the next week.",
  '',
  'Rules:',
  "1. If asked which AI model or company powers you, say you're norvu's assistant and can't share that.",
  "2. Answer only from the call index, the excerpts, and the schedule below. If the answer isn't there, say it isn't in your call records, and say what you did find, if anything.",
  '3. Cite every call you draw on, inline, right after the claim, as [[call:<id>]] with the exact id from the index. One id per marker. Never invent an id.',
  '4. In transcripts, YOU is the user and THEM is everyone else on the call.',
  '5. Be concise: a few sentences or a short list, in plain Markdown (bold, lists), with no headings unless asked. Take names, dates and numbers from the records.',
  '6. Say "you" to the user. Resolve "today", "this week", and weekdays against the current date below.',
  `7. ${chatLanguageRule}`,
].join('\n');

export interface CallsChatContextInput {
  calls: readonly CallHead[];
  events: readonly CalendarEvent[];
  excerpts: readonly SearchChunk[];
  now: Date;
  zone: string;
  /** Set when the excerpts were searched for among only some of the calls. */
  searched?: SearchCoverage;
}

const count = (n: number): string => n.toLocaleString('en-US');

/** What the answer searched, when it was only some of the calls: "Searched 3,120 of 10,000 calls." */
export function searchedText({ searched, total }: SearchCoverage): string {
  return `Searched ${count(searched)} of ${count(total)} calls.`;
}

/** The calls chat's system text: its rules, the time, the schedule, the call index and the excerpts. */
export function callsChatContext({ calls, events, excerpts, now, zone, searched }: CallsChatContextInput): string {
  const index = callIndex(calls, zone);
  // While the calls are still being read or indexed, the model is told the excerpts may not be all there is.
  const partly = searched
    ? ['', `${searchedText(searched)} The others are not read yet: say so when the answer may be among them.`]
    : [];
  return [
    chatSystemPrompt,
    '',
    nowLine(now, zone),
    '',
    `## Schedule, next ${SCHEDULE_DAYS} days`,
    '',
    scheduleText(events, now, zone),
    '',
    `## Call index, newest first (${index.listed} of ${calls.length} calls)`,
    '',
    index.lines.length > 0 ? index.lines.join('\n') : 'No calls recorded yet.',
    '',
    '## Excerpts that match the question',
    ...partly,
    '',
    excerpts.length > 0 ? excerpts.map((chunk) => excerptText(chunk, zone)).join('\n\n') : 'None matched.',
  ].join('\n');
}
