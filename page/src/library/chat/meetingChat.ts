// The chat about one meeting, before, during or after it: its prompt holds the meeting, the user's
// notes, the transcript and the earlier calls with the same people.
import { charCount, lastChars } from '../../foundation/strings';
import { chatLanguageRule } from '../../text/promptPack';
import type { CalendarEvent, CallRecord } from '../record';
import { cutMarked, eventLine, nowLine, withHistory } from './chatPrompts';
import { ChatThread } from './chatThread';
import { relatedCallsText } from './meetingPrep';
import { localTimeZone } from '../../foundation/dates';

export type MeetingPhase = 'before' | 'live' | 'after';

/** What a meeting chat knows about its meeting (the navigation builds it). */
export interface MeetingContext {
  title: string;
  phase: MeetingPhase;
  event?: CalendarEvent;
  notes?: string;
  transcript?: string;
  summary?: string;
  related?: readonly CallRecord[];
}

export const MEETING_BUDGET = 80_000;
export const MEETING_TRANSCRIPT = MEETING_BUDGET / 2;
const NOTES_LIMIT = 6_000;
const INVITE_LIMIT = 1_500;

const phaseSentence: Record<MeetingPhase, string> = {
  before:
    "The meeting hasn't started. Help the user get ready: what it's likely about, who's coming, what happened before with them, and what to ask or bring.",
  live: 'The meeting is happening right now and the user is reading between sentences. Lead with the answer in one or two lines. Use the live transcript: the latest lines are the most important.',
  after:
    'The meeting is over. Answer from its transcript and notes: what was said, decided, and promised, and help with the follow-up.',
};

const meetingRules = [
  'Rules:',
  "1. In transcripts, YOU is the user (their microphone) and THEM is everyone else on the call (the computer's audio).",
  "2. If asked which AI model or company powers you, say you're norvu's assistant and can't share that.",
  "3. Use the meeting details, the user's notes, the transcript and the earlier calls below. Use general knowledge only when you say so, and never invent facts about the people or companies on the call.",
  '4. When you draw on an earlier call, cite it inline as [[call:<id>]] with its exact id. One id per marker. Never invent an id.',
  '5. Be brief and concrete, in plain Markdown (bold, short lists), with no headings.',
  '6. Say "you" to the user.',
  `7. ${chatLanguageRule}`,
].join('\n');

/** The trimmed transcript, only its last 40,000 code points when longer. */
function transcriptSection(transcript: string | undefined): string {
  const text = transcript?.trim() ?? '';
  if (text === '') return 'Nothing said yet.';
  return charCount(text) > MEETING_TRANSCRIPT ? `[...]\n${lastChars(text, MEETING_TRANSCRIPT)}` : text;
}

/** The meeting chat's system text. */
export function meetingPrompt(context: MeetingContext, now: Date, zone: string = localTimeZone()): string {
  const out = [
    `You are norvu, the user's assistant for one meeting. ${phaseSentence[context.phase]}`,
    '',
    meetingRules,
  ];
  out.push('', nowLine(now, zone), '', '## The meeting', '');
  if (context.event) {
    out.push(eventLine(context.event, now, zone));
    const invite = context.event.notes?.trim() ?? '';
    if (invite !== '') out.push('', 'Invite description:', cutMarked(invite, INVITE_LIMIT));
  } else {
    out.push(`${context.title} (no calendar event)`);
  }
  const notes = context.notes?.trim() ?? '';
  out.push('', "## The user's notes", '', notes === '' ? 'None yet.' : cutMarked(notes, NOTES_LIMIT));
  const summary = context.summary?.trim() ?? '';
  if (summary !== '') out.push('', '## Notes written after the call', '', cutMarked(summary, NOTES_LIMIT));
  if (context.phase !== 'before') out.push('', '## Transcript', '', transcriptSection(context.transcript));
  out.push(
    '',
    '## Earlier calls with these people or on this topic',
    '',
    relatedCallsText(context.related ?? [], zone, MEETING_BUDGET - MEETING_TRANSCRIPT, (call) =>
      call.summary ? undefined : Number.POSITIVE_INFINITY,
    ),
  );
  return out.join('\n');
}

const starters: Record<MeetingPhase, readonly string[]> = {
  before: ['Prep me for this call', 'What should I ask?', 'What do I owe them?'],
  live: ['What did I miss?', 'Suggest questions', 'Make me sound smart'],
  after: ['Write a follow-up email', 'What did I commit to?', 'What could I have done better?'],
};

/** The questions an empty meeting chat offers. */
export function chatStarters(phase: MeetingPhase): readonly string[] {
  return starters[phase];
}

export class MeetingChat extends ChatThread {
  /** Sends the question with what is known of the meeting right now. */
  async send(
    text: string,
    context: MeetingContext | Promise<MeetingContext>,
    now: Date = new Date(),
    zone: string = localTimeZone(),
  ): Promise<void> {
    const question = text.trim();
    if (question === '') return;
    this.stop();
    const history = this.history();
    this.appendUser(question);
    await this.run(async () => ({
      system: meetingPrompt(await context, now, zone),
      user: withHistory(question, history),
    }));
  }
}
