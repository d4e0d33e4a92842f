// Matching spoken texts by their words and topics: echo detection, the same
// question asked twice, and the search terms of the call search.

import { isCjkCodePoint } from './sentences';
import { foldText, isPlainAscii } from '../foundation/strings';

// prettier-ignore
export const STOP_WORDS: ReadonlySet<string> = new Set([
  'a', 'about', 'above', 'after', 'again', 'against', 'all', 'also', 'am', 'an', 'and', 'any', 'are',
  'as', 'at', 'be', 'because', 'been', 'before', 'being', 'below', 'between', 'both', 'but', 'by',
  'can', 'could', 'did', 'do', 'does', 'doing', 'down', 'during', 'each', 'few', 'for', 'from',
  'further', 'get', 'got', 'had', 'has', 'have', 'having', 'he', 'her', 'here', 'hers', 'herself',
  'him', 'himself', 'his', 'how', 'i', 'if', 'in', 'into', 'is', 'it', 'its', 'itself', 'just',
  'let', 'me', 'more', 'most', 'my', 'myself', 'no', 'nor', 'not', 'now', 'of', 'off', 'on', 'once',
  'only', 'or', 'other', 'our', 'ours', 'ourselves', 'out', 'over', 'own', 'same', 'she', 'should',
  'so', 'some', 'such', 'than', 'that', 'the', 'their', 'theirs', 'them', 'themselves', 'then',
  'there', 'these', 'they', 'this', 'those', 'through', 'to', 'too', 'under', 'until', 'up', 'very',
  'was', 'we', 'were', 'what', 'when', 'where', 'which', 'while', 'who', 'whom', 'why', 'will',
  'with', 'would', 'you', 'your', 'yours', 'yourself', 'yourselves', 's', 't', 'll', 're', 've', 'd',
  'm', 'don', 'didn', 'doesn', 'isn', 'wasn', 'won', 'ok', 'okay', 'yeah', 'um', 'uh', 'like',
  'really', 'please', 'tell', 'call', 'calls', 'meeting', 'meetings', 'last', 'past', 'previous',
  'come', 'came', 'keep', 'kept',
]);

/**
 * Topic groups: different words for one concern. Members are written as
 * searchTerms produces them (singular, no hyphen), since they are looked up
 * after its plural step.
 */
export const TOPIC_GROUPS: Readonly<Record<string, readonly string[]>> = {
  price: ['price', 'pricing', 'priced', 'cost', 'costing', 'much', 'expensive', 'fee', 'charge', 'budget', 'pay'],
  time: ['long', 'timeline', 'time', 'duration', 'week', 'month', 'fast', 'quickly', 'soon', 'take'],
  security: [
    'security',
    'secure',
    'soc',
    'soc2',
    'compliance',
    'compliant',
    'gdpr',
    'encrypt',
    'encryption',
    'privacy',
  ],
  integrate: ['integrate', 'integration', 'connect', 'api', 'plug', 'sync'],
  sso: ['sso', 'saml', 'okta', 'sign', 'signon', 'login'],
};

const GROUP_OF: ReadonlyMap<string, string> = new Map(
  Object.entries(TOPIC_GROUPS).flatMap(([group, members]) => members.map((m) => [m, group] as const)),
);

/** Lower-case runs of letters, digits and apostrophes. */
export function spokenWords(text: string): string[] {
  return text.toLowerCase().match(/[\p{L}\p{N}']+/gu) ?? [];
}

/** Whether at least `threshold` of a's words (with repeats) occur among b's words. */
export function wordOverlap(a: string, b: string, threshold = 0.6): boolean {
  const wordsA = spokenWords(a);
  if (wordsA.length < 3) return false;
  const wordsB = new Set(spokenWords(b));
  if (wordsB.size === 0) return false;
  let shared = 0;
  for (const word of wordsA) if (wordsB.has(word)) shared++;
  return shared / wordsA.length >= threshold;
}

/** A plain plural's singular: the final "s" of a longer word, unless it ends in "ss", "us" or "is". */
export function singular(segment: string): string {
  // Code points are never more than code units, so a short text needs no counting.
  if (segment.length <= 3 || !segment.endsWith('s')) return segment;
  if ([...segment].length > 3 && !/(ss|us|is)$/.test(segment)) {
    return segment.slice(0, -1);
  }
  return segment;
}

/** Splits a run of letters and digits into alternating CJK and other segments. */
export function segments(run: string): { cjk: boolean; chars: string[] }[] {
  const out: { cjk: boolean; chars: string[] }[] = [];
  for (const ch of run) {
    const cjk = isCjkCodePoint(ch.codePointAt(0) ?? 0);
    const current = out[out.length - 1];
    if (current && current.cjk === cjk) current.chars.push(ch);
    else out.push({ cjk, chars: [ch] });
  }
  return out;
}

const ASCII_RUN = /^[a-z0-9]+$/;

/** Terms for topic matching and the call search, in text order (repeats kept). */
export function searchTerms(text: string): string[] {
  const terms: string[] = [];
  const folded = foldText(text);
  // In plain ASCII the letters and digits are a-z and 0-9 once folded.
  const runs = isPlainAscii(folded) ? folded.match(/[a-z0-9]+/g) : folded.match(/[\p{L}\p{N}]+/gu);
  for (const run of runs ?? []) {
    // Most runs are plain ASCII: one segment, never an unspaced script.
    if (ASCII_RUN.test(run)) {
      if (!STOP_WORDS.has(run)) terms.push(singular(run));
      continue;
    }
    for (const { cjk, chars } of segments(run)) {
      if (cjk) {
        // Unspaced scripts: overlapping character pairs stand in for words.
        if (chars.length === 1) terms.push(chars[0] ?? '');
        for (let i = 0; i + 1 < chars.length; i++) terms.push(`${chars[i]}${chars[i + 1]}`);
        continue;
      }
      const segment = chars.join('');
      if (!STOP_WORDS.has(segment)) terms.push(singular(segment));
    }
  }
  return terms;
}

/** The text's search terms, each topic-group member replaced by its group's name. */
export function topicWords(text: string): Set<string> {
  return new Set(searchTerms(text).map((term) => GROUP_OF.get(term) ?? term));
}

function sharedCount(a: ReadonlySet<string>, b: ReadonlySet<string>): number {
  let shared = 0;
  for (const word of a) if (b.has(word)) shared++;
  return shared;
}

/** 0 to 1: how much two topic sets overlap (topicSimilarity of texts whose sets these are). */
export function setSimilarity(a: ReadonlySet<string>, b: ReadonlySet<string>): number {
  if (a.size === 0 || b.size === 0) return 0;
  const shared = sharedCount(a, b);
  const union = a.size + b.size - shared;
  return 0.5 * (shared / Math.min(a.size, b.size)) + 0.5 * (shared / union);
}

/** 0 to 1: how much two texts are about the same topics. */
export function topicSimilarity(a: string, b: string): number {
  return setSimilarity(topicWords(a), topicWords(b));
}

export function sameQuestion(a: string, b: string): boolean {
  if (wordOverlap(a, b, 0.8) && wordOverlap(b, a, 0.8)) return true;
  const topicsA = topicWords(a);
  const topicsB = topicWords(b);
  if (setSimilarity(topicsA, topicsB) >= 0.7) return true;
  const smaller = Math.min(topicsA.size, topicsB.size);
  return smaller >= 3 && sharedCount(topicsA, topicsB) / smaller >= 0.75;
}

export interface Match<T> {
  readonly item: T;
  readonly score: number;
}

/** The item whose best key is most similar to the text, at least threshold; earlier items win ties. */
export function bestMatch<T>(
  text: string,
  items: readonly T[],
  threshold: number,
  keysOf: (item: T) => readonly string[],
): Match<T> | null {
  const topics = topicWords(text);
  let best: Match<T> | null = null;
  for (const item of items) {
    let score = 0;
    for (const key of keysOf(item)) score = Math.max(score, setSimilarity(topics, topicWords(key)));
    if (score >= threshold && (best === null || score > best.score)) best = { item, score };
  }
  return best;
}

function comparable(text: string): string {
  return text
    .normalize('NFC')
    .toLowerCase()
    .trim()
    .replace(/[?!.]+$/, '')
    .trim()
    .replace(/\s+/g, ' ');
}

/** Same words, ignoring case, spacing and end punctuation; an empty text matches nothing. */
export function sameText(a: string, b: string): boolean {
  const left = comparable(a);
  return left !== '' && left === comparable(b);
}
