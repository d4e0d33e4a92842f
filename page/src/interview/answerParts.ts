// How the interview window lays out an answer: the opening sentence on its own, the spoken
// continuation under it, and the supporting material behind "Show more".

import { charCount, words } from '../foundation/strings';
import type { SpokenAnswer } from './spokenAnswer';
import type { TalkAnswer } from './talkAnswer';

export interface AnswerParts {
  /** The first sentence, said first. */
  readonly lead: string;
  /** The rest of the opening and the spoken continuation. */
  readonly continuation: string;
  readonly support: readonly string[];
  readonly detail: string;
  /** Word-for-word scripts of older replies. */
  readonly legacyScripts: readonly string[];
}

const SENTENCE_MARKS = new Set(['.', '?', '!', '。', '？', '！']);
const WIDE_MARKS = new Set(['。', '？', '！']);
const CLOSERS = new Set(['"', "'", '”', '’', ')', ']', '}']);
const ABBREVIATIONS = new Set(['mr.', 'mrs.', 'ms.', 'dr.', 'prof.', 'sr.', 'jr.', 'e.g.', 'i.e.', 'vs.', 'etc.']);
const INITIALS = /^(?:\p{L}\.)+$/u;

/** Whether the "." at `at` ends an abbreviation or initials rather than a sentence. */
function endsAbbreviation(text: string, at: number): boolean {
  const start = text.slice(0, at).search(/\S*$/u);
  const word = text
    .slice(start, at + 1)
    .replace(/^["'“”‘’([{]+/u, '')
    .toLowerCase();
  return ABBREVIATIONS.has(word) || INITIALS.test(word);
}

/**
 * Splits off the first sentence that is long enough to say on its own (at least four words or
 * 24 characters) and has something after it; otherwise the whole text is the lead.
 */
export function splitLead(text: string): [string, string] {
  const trimmed = text.trim();
  for (let at = 0; at < trimmed.length; at++) {
    const mark = trimmed.charAt(at);
    if (!SENTENCE_MARKS.has(mark)) continue;
    let end = at + 1;
    while (end < trimmed.length && CLOSERS.has(trimmed.charAt(end))) end++;
    if (end >= trimmed.length) break;
    if (!WIDE_MARKS.has(mark) && !/\s/u.test(trimmed.charAt(end))) continue;
    if (mark === '.' && endsAbbreviation(trimmed, at)) continue;
    const lead = trimmed.slice(0, end);
    const rest = trimmed.slice(end).trim();
    if (rest !== '' && (words(lead).length >= 4 || charCount(lead) >= 24)) return [lead, rest];
  }
  return [trimmed, ''];
}

function joinNonEmpty(parts: readonly string[]): string {
  return parts.filter((part) => part !== '').join('\n\n');
}

export function answerParts(answer: TalkAnswer | SpokenAnswer): AnswerParts {
  const spoken = 'say' in answer;
  const [lead, rest] = splitLead(spoken ? answer.say : answer.concise);
  const scripts = spoken ? [answer.script] : [answer.conciseScript, answer.expandedScript];
  return {
    lead,
    continuation: joinNonEmpty([rest, answer.more.trim()]),
    support: spoken ? answer.points : answer.summary,
    detail: spoken ? '' : answer.expanded,
    legacyScripts: scripts.filter((script) => script !== ''),
  };
}

/** The answer as a tab's history keeps it: the lead and continuation. */
export function answerText(answer: TalkAnswer | SpokenAnswer): string {
  const { lead, continuation } = answerParts(answer);
  return joinNonEmpty([lead, continuation]);
}
