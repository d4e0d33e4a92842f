// Picks the excerpts of saved calls that a question about them needs, without asking a model:
// BM25 over the calls' chunks, boosted by title and attendee words and by recency, narrowed first
// by the question's date words, with the named attendees' summaries as a fallback.
import { charCount, foldText } from '../../foundation/strings';
import { searchTerms } from '../../text/topicMatching';
import { type SearchChunk, chunkCall } from './callChunks';
import { type CallHead, type CallRecord, otherAttendees } from '../record';
import { dateRange, dateWords } from './dateRange';

export type { SearchChunk } from './callChunks';
export { chunkCall, splitAtSpaces } from './callChunks';

export interface SearchResult {
  chunk: SearchChunk;
  score: number;
}

export const MAX_RESULT_CHUNKS = 12;
export const MAX_RESULT_CHARS = 24_000;
export const K1 = 1.2;
export const B = 0.75;
export const TITLE_BOOST = 2;
export const ATTENDEE_BOOST = 2.5;
export const NAMED_SUMMARY_BOOST = 2.5;
const RECENCY = 0.05;
const RECENCY_DAYS = 30;
const DAY_MS = 86_400_000;

/** What a call's age adds to each of its chunks that scored. */
export function recencyBoost(startedAt: Date, now: Date): number {
  const days = Math.max(0, (now.getTime() - startedAt.getTime()) / DAY_MS);
  return RECENCY * Math.exp(-days / RECENCY_DAYS);
}

/** BM25's idf of a term held by `df` of `chunkCount` chunks. */
export const idfOf = (chunkCount: number, df: number): number => Math.log(1 + (chunkCount - df + 0.5) / (df + 0.5));
export const MIN_NAME_TERM = 3;

interface PreparedChunk {
  chunk: SearchChunk;
  /** Term → occurrences. */
  terms: Map<string, number>;
  termCount: number;
}

interface PreparedCall {
  call: CallRecord;
  chunks: PreparedChunk[];
  titleTerms: Set<string>;
  attendeeTerms: Set<string>;
}

// A call's chunks and terms depend on its record alone, and records are replaced, never changed,
// when a call is edited: what one question works out serves the next ones.
const preparedCalls = new WeakMap<CallRecord, PreparedCall>();

function termCounts(text: string): { terms: Map<string, number>; termCount: number } {
  const terms = new Map<string, number>();
  const list = searchTerms(text);
  for (const term of list) terms.set(term, (terms.get(term) ?? 0) + 1);
  return { terms, termCount: list.length };
}

function prepare(call: CallRecord): PreparedCall {
  let prepared = preparedCalls.get(call);
  if (!prepared) {
    prepared = {
      call,
      chunks: chunkCall(call).map((chunk) => ({ chunk, ...termCounts(chunk.text) })),
      titleTerms: new Set(searchTerms(call.title)),
      attendeeTerms: attendeeTerms(call),
    };
    preparedCalls.set(call, prepared);
  }
  return prepared;
}

const longEnough = (term: string): boolean => charCount(term) >= MIN_NAME_TERM;

/** The search terms of a text; a caller that meets the same names again may answer from what it kept. */
export type TermsOf = (text: string) => readonly string[];

/** The terms of the other attendees' names and of their addresses before "@", at least 3 code points each. */
export function attendeeTerms(call: CallHead, termsOf: TermsOf = searchTerms): Set<string> {
  const terms = new Set<string>();
  for (const attendee of otherAttendees(call)) {
    const local = attendee.email?.split('@')[0] ?? '';
    for (const term of [...termsOf(attendee.name ?? ''), ...termsOf(local)]) {
      if (longEnough(term)) terms.add(term);
    }
  }
  return terms;
}

/** Characters that can carry an address on: letters, digits and those of its common punctuation. */
const ADDRESS_CHAR = /[\p{L}\p{N}._%+\-@]/u;

const isAddressChar = (char: string | undefined): boolean => char !== undefined && ADDRESS_CHAR.test(char);

/**
 * Whether `address` occurs in `text` with no address character right before or after it, so that
 * "jordan@acme.com" never names dan@acme.com. A dot after it only ends a sentence unless an address
 * character follows the dot ("dan@acme.com.au" is another address).
 */
export function containsWholeAddress(text: string, address: string): boolean {
  for (let at = text.indexOf(address); at >= 0; at = text.indexOf(address, at + 1)) {
    const end = at + address.length;
    if (isAddressChar(text[at - 1])) continue;
    const after = text[end];
    if (after === '.' ? !isAddressChar(text[end + 1]) : !isAddressChar(after)) return true;
  }
  return false;
}

/** An other attendee as a question may name them: the whole address folded, and the terms of the name. */
export interface NameableAttendee {
  email: string;
  nameTerms: readonly string[];
}

/** The call's other attendees as a question may name them (name terms of at least 3 code points). */
export function nameableAttendees(call: CallHead, termsOf: TermsOf = searchTerms): NameableAttendee[] {
  return otherAttendees(call).map((attendee) => ({
    email: foldText(attendee.email?.trim() ?? ''),
    nameTerms: termsOf(attendee.name ?? '').filter(longEnough),
  }));
}

/**
 * The calls the question names: an other attendee's whole address occurs in it, or a term of their
 * name (at least 3 code points) is one of its terms. `attendeesOf` may answer from what it kept of a call.
 */
export function namedAttendeeCalls<C extends CallHead>(
  query: string,
  terms: readonly string[],
  calls: readonly C[],
  attendeesOf: (call: C) => readonly NameableAttendee[] = nameableAttendees,
): Set<C> {
  const folded = foldText(query);
  const queryTerms = new Set(terms);
  const named = new Set<C>();
  for (const call of calls) {
    const isNamed = attendeesOf(call).some(
      ({ email, nameTerms }) =>
        (email !== '' && containsWholeAddress(folded, email)) || nameTerms.some((term) => queryTerms.has(term)),
    );
    if (isNamed) named.add(call);
  }
  return named;
}

export const newestFirst = (a: SearchResult, b: SearchResult): number =>
  b.chunk.date.getTime() - a.chunk.date.getTime();

export class CallSearch {
  constructor(
    private readonly calls: readonly CallRecord[],
    private readonly now: Date = new Date(),
    private readonly firstWeekday = 1,
  ) {}

  /** The best chunks for a question, at most maxChunks and maxChars code points in all. */
  search(query: string, maxChunks = MAX_RESULT_CHUNKS, maxChars = MAX_RESULT_CHARS): SearchResult[] {
    const range = dateRange(query, this.now, this.firstWeekday);
    const inScope = range
      ? this.calls.filter((call) => call.startedAt >= range.start && call.startedAt < range.end)
      : this.calls;
    if (inScope.length === 0) return [];
    let terms = searchTerms(query);
    if (range) terms = terms.filter((term) => !dateWords.has(term));
    const named = namedAttendeeCalls(query, terms, inScope);
    const prepared = inScope.map(prepare);

    let ranked = terms.length > 0 ? this.score(prepared, [...new Set(terms)], named) : [];
    if (ranked.length === 0 && (range !== undefined || terms.length === 0 || named.size > 0)) {
      ranked = prepared
        .filter((p) => named.size === 0 || named.has(p.call))
        .flatMap((p) => p.chunks.filter((c) => c.chunk.kind === 'summary').map((c) => ({ chunk: c.chunk, score: 0 })))
        .sort(newestFirst);
    }
    return withinBudget(ranked, maxChunks, maxChars);
  }

  private score(prepared: PreparedCall[], terms: string[], named: Set<CallRecord>): SearchResult[] {
    let chunkCount = 0;
    let termTotal = 0;
    const df = new Map<string, number>(terms.map((term) => [term, 0]));
    for (const call of prepared) {
      for (const chunk of call.chunks) {
        chunkCount += 1;
        termTotal += chunk.termCount;
        for (const term of terms) if (chunk.terms.has(term)) df.set(term, (df.get(term) ?? 0) + 1);
      }
    }
    const avgLen = Math.max(1, termTotal / Math.max(1, chunkCount));
    const idf = new Map(terms.map((term) => [term, idfOf(chunkCount, df.get(term) ?? 0)]));

    const results: SearchResult[] = [];
    for (const { call, chunks, titleTerms, attendeeTerms: attendees } of prepared) {
      // Title and attendee boosts belong to the call, so every chunk of it gets them.
      let callBoost = 0;
      for (const term of terms) {
        const weight = idf.get(term) ?? 0;
        if (titleTerms.has(term)) callBoost += weight * TITLE_BOOST;
        if (attendees.has(term)) callBoost += weight * ATTENDEE_BOOST;
      }
      const recency = recencyBoost(call.startedAt, this.now);
      for (const { chunk, terms: counts, termCount } of chunks) {
        let score = callBoost;
        const norm = K1 * (1 - B + (B * termCount) / avgLen);
        for (const term of terms) {
          const tf = counts.get(term) ?? 0;
          if (tf > 0) score += ((idf.get(term) ?? 0) * tf * (K1 + 1)) / (tf + norm);
        }
        if (chunk.kind === 'summary' && named.has(call)) score += NAMED_SUMMARY_BOOST;
        if (score > 0) results.push({ chunk, score: score + recency });
      }
    }
    // Stable: equal scores keep newest call first, and a call's chunks in their order.
    return results.sort((a, b) => b.score - a.score || newestFirst(a, b));
  }
}

/** The ranked results in order while they fit in the count and the budget; `length` of a chunk's text in code points. */
export function withinBudget<R extends SearchResult>(
  ranked: Iterable<R>,
  maxChunks: number,
  maxChars: number,
  length: (result: R) => number = (result) => charCount(result.chunk.text),
): R[] {
  const kept: R[] = [];
  let left = maxChars;
  for (const result of ranked) {
    if (kept.length >= maxChunks) break;
    const size = length(result);
    if (size > left) continue;
    kept.push(result);
    left -= size;
  }
  return kept;
}
