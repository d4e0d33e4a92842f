// The questions of one finished call that deserve an answer card: those the coaching says the user
// missed or answered weakly, placed at the line where they were asked.
import type { AnswerCard } from './answerCards';
import { SAME_QUESTION_THRESHOLD, userAnswerAfter } from './askedQuestions';
import type { CallRecord } from '../record';
import { cardMatch } from './cardMatching';
import { detectQuestion } from '../../text/questionDetection';
import { bestMatch } from '../../text/topicMatching';

export interface CallQuestion {
  question: string;
  /** The THEM line it was asked in. */
  lineIndex?: number;
  /** That line's time. */
  askedAt?: Date;
  /** What the user said after it. */
  answered?: string;
  /** The coach's line from the notes. */
  betterLine?: string;
}

export const MAX_CALL_QUESTIONS = 5;
/** How close a missed question must be to a line to be placed there. */
const MISSED_LINE_THRESHOLD = 0.4;
/** How close a coaching moment must be to a question to point at it. */
const MOMENT_THRESHOLD = 0.5;

/**
 * A missed question as the coaching wrote it, made a plain question: without a trailing remark in
 * parentheses or a short label before a colon ("Pricing: …").
 */
export function cleanMissedQuestion(text: string): string {
  let question = text.trim().replace(/\s*\([^()]*\)$/, '');
  const colon = question.indexOf(':');
  if (colon >= 0) {
    const label = question.slice(0, colon);
    if (!label.includes('?') && label.trim().split(/\s+/).filter(Boolean).length <= 3) {
      question = question.slice(colon + 1);
    }
  }
  question = question.trim();
  const first = question.codePointAt(0);
  if (first === undefined) return '';
  const head = String.fromCodePoint(first);
  return head.toUpperCase() + question.slice(head.length);
}

interface ThemLine {
  index: number;
  text: string;
}

/** The questions to draft cards for, in the coaching's order, at most five. */
export function missedCardQuestions(record: CallRecord, cards: readonly AnswerCard[]): CallQuestion[] {
  const coaching = record.summary?.coaching;
  if (!coaching) return [];
  const themLines: ThemLine[] = record.lines.flatMap((line, index) =>
    line.speaker === 'them' ? [{ index, text: line.text }] : [],
  );
  const collected: CallQuestion[] = [];
  const offer = (question: string, lineIndex: number | undefined, betterLine?: string): void => {
    if (collected.length >= MAX_CALL_QUESTIONS || question === '') return;
    if (bestMatch(question, collected, SAME_QUESTION_THRESHOLD, (c) => [c.question])) return;
    if (cardMatch(question, cards, SAME_QUESTION_THRESHOLD)) return;
    const entry: CallQuestion = { question };
    if (lineIndex !== undefined) {
      entry.lineIndex = lineIndex;
      const at = record.lines[lineIndex]?.at;
      if (at) entry.askedAt = at;
      const answered = userAnswerAfter(record, lineIndex);
      if (answered !== undefined) entry.answered = answered;
    }
    if (betterLine !== undefined) entry.betterLine = betterLine;
    collected.push(entry);
  };

  for (const missed of coaching.missedQuestions) {
    const question = cleanMissedQuestion(missed);
    offer(question, bestMatch(question, themLines, MISSED_LINE_THRESHOLD, (l) => [l.text])?.item.index);
  }
  const themQuestions = themLines.flatMap((line) => {
    const question = detectQuestion(line.text);
    return question === null ? [] : [{ index: line.index, question }];
  });
  for (const entry of coaching.improve) {
    const match = bestMatch(entry.moment, themQuestions, MOMENT_THRESHOLD, (q) => [q.question]);
    if (match) offer(match.item.question, match.item.index, entry.betterLine);
  }
  return collected;
}
