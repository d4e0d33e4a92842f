// What the copilot makes of the interviewer's words: whether a line adds a requirement to the
// solution on screen, and whether the words heard since listening began form a whole question.
import { words } from '../foundation/strings';

/** Beginnings of a nudge towards the answer rather than a change of the task. */
export const hintPhrases: readonly string[] = [
  'have you considered',
  'have you thought',
  'what if you',
  'could you use',
  'can you use',
  'would it help',
  'maybe try',
  'think about',
  'hint',
  'do you want to',
  'does that make sense',
  'how would you test',
  'what is the complexity',
  "what's the complexity",
  'what is the time',
  "what's the time",
  'can you walk me',
  'walk me through',
  'talk me through',
  'sounds good',
  'great',
  'nice',
  'okay so',
  'ok so',
];

/** Wordings that change or extend the task. */
export const followUpPhrases: readonly string[] = [
  'assume',
  'suppose',
  'what if the',
  'what if there',
  'what if it',
  'what if we',
  'now the',
  'now what if',
  "now let's say",
  "let's say the",
  "can't use",
  'cannot use',
  'can not use',
  'without using',
  'no extra space',
  'without extra space',
  'in place',
  'in-place',
  'constant space',
  'o(1) space',
  'o(1) extra',
  'can be negative',
  'could be negative',
  'out of order',
  'unsorted',
  'not sorted',
  "aren't sorted",
  "isn't sorted",
  'duplicates',
  'duplicate values',
  'follow up',
  'follow-up',
  'instead of',
  'too large to fit',
  "doesn't fit in memory",
  "won't fit in memory",
  'does not fit in memory',
  'streaming',
  'stream of',
  'infinite',
  'billions',
  'millions of',
  'very large',
  'in linear time',
  'in o(n)',
  'in o(log n)',
  'in o(n log n)',
  'better than o(',
  'faster than o(',
  'multiple threads',
  'concurrent',
  'thread-safe',
  'thread safe',
  'distributed',
  'across machines',
  'change the problem',
  'new requirement',
  'additional requirement',
  'one more constraint',
  'another constraint',
  'the input can',
  'the input could',
  'the input may',
  'the input might',
  'the array can',
  'the array could',
  'the string can',
  'the string could',
  'the list can',
  'the list could',
  'the values can',
  'the numbers can',
  'could also',
  'can also be',
  'might also',
  'may also',
];

const DETAIL_WORDS = 4;

/** A new requirement of the interviewer's, worth offering as a redo. */
export function isNewDetail(text: string): boolean {
  const said = text.toLowerCase().trim();
  if (words(said).length < DETAIL_WORDS) return false;
  if (hintPhrases.some((phrase) => said.startsWith(phrase))) return false;
  return followUpPhrases.some((phrase) => said.includes(phrase));
}

/** Last words after which the speaker is plainly not done. */
export const openEndWords: ReadonlySet<string> = new Set([
  'and',
  'or',
  'but',
  'so',
  'because',
  'the',
  'a',
  'an',
  'to',
  'of',
  'with',
  'like',
  'um',
  'uh',
  'if',
  'then',
  'for',
  'in',
  'on',
  'your',
  'my',
  'their',
]);

/** First words of a short question. */
export const questionStartWords: ReadonlySet<string> = new Set([
  'why',
  'what',
  'how',
  'when',
  'where',
  'who',
  'which',
  'can',
  'could',
  'would',
  'should',
  'is',
  'are',
  'do',
  'does',
  'did',
  'will',
  'have',
  'has',
]);

const SHORT_WORDS = 4;
const SHORT_LEAST_WORDS = 2;
const QUIET_S = 1.2;
const LONG_QUIET_S = 5;
const WORD_RUN = /[\p{L}'’]+/gu;
const SENTENCE_END = /[.?!。？！]["'”’)]*$/u;

function wordRuns(text: string): string[] {
  return (text.match(WORD_RUN) ?? []).map((run) => run.toLowerCase());
}

/** Whether the words heard, after `quiet` seconds without new speech, make a whole question. */
export function questionComplete(text: string, quiet: number): boolean {
  const said = text.trim();
  const asks = said.endsWith('?');
  const runs = wordRuns(said);
  if (!asks && (/[,.…]$/u.test(said) || openEndWords.has(runs.at(-1) ?? ''))) return false;
  const endsSentence = SENTENCE_END.test(said);
  const count = words(said).length;
  if (count < SHORT_WORDS) {
    const startsQuestion = questionStartWords.has(runs[0] ?? '');
    return quiet >= QUIET_S && count >= SHORT_LEAST_WORDS && endsSentence && (asks || startsQuestion);
  }
  return (quiet >= QUIET_S && endsSentence) || quiet >= LONG_QUIET_S;
}
