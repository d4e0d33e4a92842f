// The request for a call's notes: the system prompt, the user text and the transcript part of it.
import { type Attendee, callDuration, type CallLine, type CallRecord, talkShare } from '../record';
import { noteTemplate } from './noteTemplates';
import { dateParts, monthNames, timeText, weekdayNames } from '../../foundation/dates';
import { charCount } from '../../foundation/strings';
import { callLanguageRule } from '../../text/promptPack';

/** Code points of transcript a notes request carries, half from each end of a longer call. */
export const NOTES_TRANSCRIPT_BUDGET = 150_000;
const HALF_BUDGET = NOTES_TRANSCRIPT_BUDGET / 2;

const REPLY_FORMAT = `Reply with one JSON object and nothing else, no code fences:
{
  "title": "3 to 6 word title naming the other party and topic",
  "overview": "3 to 5 sentences: who, what the call was about, where it landed",
  "keyPoints": ["Topic: what was raised, what the other side said, how the user answered, where it landed"],
  "decisions": ["something agreed on the call"],
  "actionItems": [{"text": "start with a verb", "owner": "me", "due": "Nov 6"}],
  "followUps": ["open question or thing to look into"],
  "followUpEmail": "the email",
  "coaching": {
    "wentWell": ["something the user did well, with the line that shows it"],
    "improve": [{"moment": "what happened, quoting the transcript", "suggestion": "what to do instead", "betterLine": "an exact line the user could have said"}],
    "missedQuestions": ["a question THEM asked that YOU did not really answer"],
    "nextTime": ["a concrete thing to do on the next call with these people"]
  }
}`;

const RULES = [
  'YOU and THEM are transcript labels only; never write them in the notes. The user is "you". THEM is everyone heard in the call audio, not one person. Calendar attendees are context, not proof of who attended or spoke. Attribute words or commitments to a named person only when the transcript or the user\'s notes establish it; otherwise write "they" or "the other participants". Never infer a speaker from the attendee list.',
  'keyPoints is the record of the conversation in the order it happened: one entry per topic, with the real back-and-forth, names and numbers as said, covering every topic that took real time. About one entry per 3 minutes of call, between 3 and 14.',
  'owner is "me" for the user, "them" for a commitment clearly made by the other side without an identified person, or a person\'s name only when the item was explicitly assigned to them; a mention or an attendee entry does not assign ownership. Use null when unclear. due is null when no time was mentioned, else a short date worked out from the call date, or the words used.',
  'decisions, actionItems, followUps: at most 6 each, and [] when there are none.',
  "followUpEmail: from the user to the attendees, in the user's voice (plain, warm, direct): greet them by first name, a one-line thanks, the agreed next steps, and sign off with the user's first name if known. Under 120 words. No subject line.",
  'coaching is feedback for the user on how they ran this call, grounded in this transcript (quote it or closely paraphrase it). Coach an internal or personal call as that kind of call, not like a sales call. Never give generic advice that could apply to any call.',
  "coaching.improve: at most 4, the moments that mattered most. Look for dodged or vague answers to THEM's questions, the user talking far more than THEM (talk time is given), rambling answers, filler, objections brushed past, and a call that ended without a clear next step or date. Judge them against what the call was for and the note template. betterLine is a line the user could really have said, or null. Put no facts, numbers, prices, or company details in a betterLine or suggestion that the transcript or notes don't state.",
  'coaching.wentWell: at most 2, specific. missedQuestions: only questions that were asked and left unanswered, [] when none. nextTime: 2 or 3 concrete things for the next call with these people.',
  'If YOU barely spoke or the transcript is too short to judge, return empty lists in coaching rather than guess.',
  'Concrete phrases, no filler. Keep the whole reply under 1500 words.',
  `${callLanguageRule} The follow-up email goes in the language the attendees used.`,
];

export const notesPrompt = [
  "You write the notes for a call the user just finished, the way a sharp chief of staff would. You get the transcript (YOU is the user, THEM is everyone else), the user's own notes, and what the call was for.",
  "The user's notes come first: every point in them must appear in your notes, expanded with detail from the transcript. The transcript fills in the rest. Never invent facts, numbers, names, or commitments that are in neither.",
  REPLY_FORMAT,
  `Rules:\n${RULES.map((rule) => `- ${rule}`).join('\n')}`,
].join('\n\n');

const BARELY_CAPTURED =
  "The user's microphone was barely captured, so the user's side of the call is missing from the transcript. The user did talk. Work out what they said only from how THEM responded, never put THEM's words in the user's mouth, say in the overview that the user's side wasn't captured, and return empty coaching lists.";

/** Many lines from the other side and almost no words from the user: the microphone missed them. */
export function micBarelyCaptured(record: CallRecord): boolean {
  const themLines = record.lines.filter((line) => line.speaker === 'them').length;
  return themLines >= 15 && talkShare(record).you < 0.05;
}

function attendeeText(attendee: Attendee): string {
  if (attendee.name && attendee.email) return `${attendee.name} <${attendee.email}>`;
  return attendee.name || attendee.email || 'Unknown';
}

function callDateText(start: Date): string {
  const parts = dateParts(start);
  return `${weekdayNames[parts.weekday]}, ${monthNames[parts.month - 1]} ${parts.day}, ${parts.year} at ${timeText(parts)}`;
}

/** The user text of a notes request. */
export function notesRequest(record: CallRecord, profile?: string, notesLanguage?: string): string {
  let text = `Call date: ${callDateText(record.startedAt)}`;
  const minutes = Math.round(callDuration(record) / 60);
  text += minutes > 0 ? ` (${minutes} min)\n` : '\n';
  if (record.event) {
    text += `Calendar event: ${record.event.title}\n`;
    const me = record.event.attendees.find((a) => a.isMe);
    if (me) text += `The user: ${attendeeText(me)}\n`;
    const others = record.event.attendees.filter((a) => !a.isMe);
    if (others.length > 0) text += `Attendees: ${others.map(attendeeText).join(', ')}\n`;
  } else {
    text += `Title so far: ${record.title}\n`;
  }
  if (record.app !== undefined) text += `App: ${record.app}\n`;
  if (record.persona !== undefined) text += `The user's role on the call: ${record.persona}\n`;
  if (profile) text += `\nAbout the user (from their profile):\n${profile}\n`;
  if (notesLanguage) {
    text += `\nNotes language: write the title, overview, keyPoints, decisions, actionItems, followUps, and coaching in ${notesLanguage}, whatever language the call was in. Quotes from the transcript keep their original wording. The followUpEmail still goes in the language the attendees used.\n`;
  }
  if (record.brief.trim() !== '') text += `\nWhat the call was for:\n${record.brief.trim()}\n`;
  const template = noteTemplate(record.template);
  if (template) {
    text += `\nNote template: ${template.name}. Write keyPoints as "Heading: point" using only these headings, in this order, skipping empty ones: ${template.headings.join(', ')}. ${template.focus}\n`;
  }
  text += `\nThe user's notes (most important):\n${record.notes.trim() || '(none)'}\n`;
  if (micBarelyCaptured(record)) {
    text += `\n${BARELY_CAPTURED}\n`;
  } else {
    const share = talkShare(record);
    if (share.you + share.them > 0) {
      text += `\nTalk time by words: YOU ${Math.round(share.you * 100)}%, THEM ${Math.round(share.them * 100)}%\n`;
    }
  }
  return `${text}\nTranscript:\n${notesTranscript(record)}`;
}

const lineLabel = (line: CallLine): string => `${line.speaker.toUpperCase()}: `;

/** The start of a text within `budget` code points, cut at its last space (else at the budget). */
function startWithin(points: string[], budget: number): number {
  if (points.length <= budget) return points.length;
  for (let i = budget; i > 0; i--) if (points[i] === ' ') return i;
  return budget;
}

/** Where the end of a text within `budget` code points begins, cut after a space (else at the budget). */
function endWithin(points: string[], budget: number): number {
  const from = points.length - budget;
  if (from <= 0) return 0;
  for (let i = from - 1; i < points.length; i++) if (points[i] === ' ') return i + 1;
  return from;
}

/**
 * The transcript of a notes request: whole when it fits the budget, else whole lines from each
 * end with a marker for the middle. A turn longer than half the budget (one speaker for an hour,
 * as in a webinar) would never fit whole, so when one is next at an end, that end keeps as much of
 * it as is left of its half.
 */
export function notesTranscript(record: CallRecord): string {
  const lines = record.lines.map((line) => `${lineLabel(line)}${line.text}\n`);
  const sizes = lines.map(charCount);
  const total = sizes.reduce((sum, size) => sum + size, 0);
  if (total === 0) return '(nothing was transcribed)\n';
  if (total <= NOTES_TRANSCRIPT_BUDGET) return lines.join('');

  let head = 0;
  let headUsed = 0;
  while (head < lines.length && headUsed + (sizes[head] ?? 0) <= HALF_BUDGET) headUsed += sizes[head++] ?? 0;
  let tail = lines.length;
  let tailUsed = 0;
  while (tail > head && tailUsed + (sizes[tail - 1] ?? 0) <= HALF_BUDGET) tailUsed += sizes[--tail] ?? 0;
  let kept = headUsed + tailUsed;
  let headPiece = '';
  let tailPiece = '';
  const next = record.lines[head];
  if (head < tail && next && (sizes[head] ?? 0) > HALF_BUDGET) {
    // The piece and its line break fit in what is left of the head's half.
    const points = Array.from(`${lineLabel(next)}${next.text}`);
    const end = startWithin(points, HALF_BUDGET - headUsed - 1);
    if (end > 0) {
      headPiece = `${points.slice(0, end).join('')}\n`;
      kept += end;
    }
  }
  const last = record.lines[tail - 1];
  if (tail - 1 >= head && last && (sizes[tail - 1] ?? 0) > HALF_BUDGET) {
    // Its label says who speaks; the label and the line break count against the tail's half.
    const label = lineLabel(last);
    const points = Array.from(last.text);
    const from = endWithin(points, HALF_BUDGET - tailUsed - charCount(label) - 1);
    if (from < points.length) {
      tailPiece = `${label}${points.slice(from).join('')}\n`;
      kept += points.length - from + 1;
    }
  }
  const marker = `[… ${total - kept} characters from the middle of the call left out …]`;
  return `${lines.slice(0, head).join('')}${headPiece}\n${marker}\n\n${tailPiece}${lines.slice(tail).join('')}`;
}
