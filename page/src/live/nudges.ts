// Nudges: a short hint in the side panel when the user has talked too long without letting the other
// side speak, or when a question of the other side was left unanswered.
import type { Speaker } from '../foundation/records';
import { detectQuestion } from '../text/questionDetection';
import { topicWords } from '../text/topicMatching';

export type Nudge = { kind: 'longTurn'; seconds: number } | { kind: 'unanswered'; question: string };

/** A transcript line as the nudge check sees it; times in epoch milliseconds. */
export interface NudgeLine {
  readonly speaker: Speaker;
  /** Final and volatile text joined. */
  readonly text: string;
  readonly startedAt: number;
  readonly updatedAt: number;
  readonly isQuestion: boolean;
}

export const LONG_TURN_MS = 90_000;
/** The user still counts as talking while their last line changed this recently. */
export const STILL_TALKING_MS = 8_000;
export const UNANSWERED_MIN_AGE_MS = 30_000;
export const UNANSWERED_MAX_AGE_MS = 240_000;
export const NUDGE_INTERVAL_MS = 4_000;

export function nudgeKey(nudge: Nudge): string {
  return nudge.kind === 'longTurn' ? 'long-turn' : `unanswered:${nudge.question.toLowerCase()}`;
}

export function nudgeText(nudge: Nudge): string {
  if (nudge.kind === 'unanswered') return `Still open: “${nudge.question}”`;
  const { seconds } = nudge;
  const spent = seconds >= 60 ? `${Math.floor(seconds / 60)} min ${seconds % 60} s` : `${seconds} s`;
  return `You've been talking for ${spent}. Ask them something.`;
}

const ANSWER_OPENERS = new Set([
  'yes',
  'yeah',
  'yep',
  'no',
  'nope',
  'absolutely',
  'definitely',
  'sure',
  'correct',
  'exactly',
]);

/** Whether the user's reply plausibly answered the question. */
export function replyAnswers(reply: string, question: string): boolean {
  const words = reply.split(/\s+/).filter(Boolean);
  if (words.length >= 15) return true;
  if (words.length < 6) return false;
  const opener = (words[0] ?? '').toLowerCase().replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, '');
  if (ANSWER_OPENERS.has(opener)) return true;
  const asked = topicWords(question);
  for (const word of topicWords(reply)) if (asked.has(word)) return true;
  return false;
}

function longTurn(lines: readonly NudgeLine[], now: number): Nudge | undefined {
  let lastThem = -1;
  for (let i = lines.length - 1; i >= 0; i--) {
    if (lines[i]?.speaker === 'them') {
      lastThem = i;
      break;
    }
  }
  const turn = lines.slice(lastThem + 1).filter((line) => line.speaker === 'you' && line.text !== '');
  const first = turn[0];
  const last = turn[turn.length - 1];
  if (!first || !last || now - last.updatedAt >= STILL_TALKING_MS) return undefined;
  const elapsed = now - first.startedAt;
  return elapsed >= LONG_TURN_MS ? { kind: 'longTurn', seconds: Math.floor(elapsed / 1000) } : undefined;
}

function unansweredQuestions(lines: readonly NudgeLine[], now: number): Nudge[] {
  const found: Nudge[] = [];
  lines.forEach((line, index) => {
    if (line.speaker !== 'them' || !line.isQuestion) return;
    const age = now - line.updatedAt;
    if (age < UNANSWERED_MIN_AGE_MS || age > UNANSWERED_MAX_AGE_MS) return;
    const question = detectQuestion(line.text);
    if (question === null) return;
    const later = lines.slice(index + 1);
    if (later.filter((other) => other.speaker === 'them').length < 2) return;
    const replyLines = later.findIndex((other) => other.speaker !== 'you');
    const reply = (replyLines < 0 ? later : later.slice(0, replyLines)).map((other) => other.text).join(' ');
    if (!replyAnswers(reply, question)) found.push({ kind: 'unanswered', question });
  });
  return found;
}

/** The nudge to show now, or none; `dismissed` holds the keys the user dismissed. */
export function nextNudge(lines: readonly NudgeLine[], now: number, dismissed: ReadonlySet<string>): Nudge | undefined {
  const turn = longTurn(lines, now);
  if (turn && !dismissed.has(nudgeKey(turn))) return turn;
  const candidates = unansweredQuestions(lines, now);
  for (let i = candidates.length - 1; i >= 0; i--) {
    const candidate = candidates[i];
    if (candidate && !dismissed.has(nudgeKey(candidate))) return candidate;
  }
  return undefined;
}
