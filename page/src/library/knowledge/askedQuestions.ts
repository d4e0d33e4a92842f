// The questions the other side asked on past calls, counted across calls, for drafting answer cards.
import type { CallRecord } from '../record';
import { charCount, cutChars } from '../../foundation/strings';
import { detectQuestion } from '../../text/questionDetection';
import { setSimilarity, topicWords } from '../../text/topicMatching';

export interface AskedQuestion {
  question: string;
  /** How often it was asked. */
  count: number;
  /** Up to two of the user's answers. */
  answers: string[];
}

/** Two questions at least this similar count as one. */
export const SAME_QUESTION_THRESHOLD = 0.75;
export const MAX_ASKED_QUESTIONS = 40;
const MAX_ANSWERS = 2;
/** Code points of a user's answer that a request quotes. */
export const ANSWER_LIMIT = 400;

/** What the user said right after a line: the YOU lines that directly follow it. */
export function userAnswerAfter(record: CallRecord, lineIndex: number): string | undefined {
  const said: string[] = [];
  for (let i = lineIndex + 1; i < record.lines.length; i++) {
    const line = record.lines[i];
    if (!line || line.speaker !== 'you') break;
    said.push(line.text);
  }
  const answer = said.join(' ').trim();
  if (answer === '') return undefined;
  return charCount(answer) > ANSWER_LIMIT ? `${cutChars(answer, ANSWER_LIMIT)}…` : answer;
}

interface Found {
  question: string;
  topics: Set<string>;
  answer: string | undefined;
}

interface Entry extends AskedQuestion {
  topics: Set<string>;
}

/**
 * Finds the collected question that a new one matches best, as `bestMatch` over the collected
 * texts would, without comparing it with every one of them.
 *
 * Two topic sets of sizes a and b sharing s words score at most 0.5 + 0.5 × s / max(a, b), so a
 * match at 0.75 shares at least half of each set. With every set's words in one fixed order
 * (rarest first), two such sets always share a word among the first ⌊n/2⌋ + 1 words of each
 * (prefix filtering), so only those words are indexed and looked up.
 */
class QuestionIndex {
  readonly entries: Entry[] = [];
  private readonly byWord = new Map<string, number[]>();

  constructor(private readonly rank: (word: string) => number) {}

  best(topics: Set<string>): Entry | undefined {
    let best: Entry | undefined;
    let bestScore = 0;
    let bestIndex = Infinity;
    const seen = new Set<number>();
    for (const word of this.prefix(topics)) {
      for (const index of this.byWord.get(word) ?? []) {
        if (seen.has(index)) continue;
        seen.add(index);
        const entry = this.entries[index];
        if (!entry) continue;
        const score = setSimilarity(topics, entry.topics);
        if (score < SAME_QUESTION_THRESHOLD) continue;
        // The earlier entry wins a tie, as it does in a walk over the list.
        if (score > bestScore || (score === bestScore && index < bestIndex)) {
          best = entry;
          bestScore = score;
          bestIndex = index;
        }
      }
    }
    return best;
  }

  add(entry: Entry): void {
    const index = this.entries.push(entry) - 1;
    for (const word of this.prefix(entry.topics)) {
      let list = this.byWord.get(word);
      if (!list) this.byWord.set(word, (list = []));
      list.push(index);
    }
  }

  private prefix(topics: Set<string>): string[] {
    const ordered = [...topics].sort((a, b) => this.rank(a) - this.rank(b));
    return ordered.slice(0, Math.floor(ordered.length / 2) + 1);
  }
}

function questionsOf(calls: readonly CallRecord[]): Found[] {
  const found: Found[] = [];
  for (const record of calls) {
    record.lines.forEach((line, index) => {
      if (line.speaker !== 'them') return;
      const question = detectQuestion(line.text);
      if (question === null) return;
      found.push({ question, topics: topicWords(question), answer: userAnswerAfter(record, index) });
    });
  }
  return found;
}

/** Words that occur in fewer questions come first; the order is fixed before any question is indexed. */
function rarestFirst(found: readonly Found[]): (word: string) => number {
  const counts = new Map<string, number>();
  for (const { topics } of found) for (const word of topics) counts.set(word, (counts.get(word) ?? 0) + 1);
  const ordered = [...counts.keys()].sort((a, b) => (counts.get(a) ?? 0) - (counts.get(b) ?? 0) || (a < b ? -1 : 1));
  const rank = new Map(ordered.map((word, index) => [word, index]));
  return (word) => rank.get(word) ?? 0;
}

/** The questions THEM asked on the calls, most often asked first (ties in the order first seen), at most 40. */
export function askedQuestions(calls: readonly CallRecord[]): AskedQuestion[] {
  const found = questionsOf(calls);
  const index = new QuestionIndex(rarestFirst(found));
  for (const { question, topics, answer } of found) {
    const match = index.best(topics);
    if (match) {
      match.count += 1;
      if (answer !== undefined && match.answers.length < MAX_ANSWERS) match.answers.push(answer);
    } else {
      // A question without topic words is indexed under none and so never matched, as it scores 0.
      index.add({ question, count: 1, answers: answer === undefined ? [] : [answer], topics });
    }
  }
  return [...index.entries]
    .sort((a, b) => b.count - a.count)
    .slice(0, MAX_ASKED_QUESTIONS)
    .map(({ question, count, answers }) => ({ question, count, answers }));
}
