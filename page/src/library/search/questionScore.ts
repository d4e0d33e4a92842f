// The scoring of `CallSearch` over the indexes of a question's calls: the same arithmetic in the same
// order, so that the scores agree to the last bit, in loops over numbers rather than chunk objects.
import type { CallHead } from '../record';
import {
  ATTENDEE_BOOST,
  B,
  idfOf,
  K1,
  NAMED_SUMMARY_BOOST,
  newestFirst,
  recencyBoost,
  type SearchResult,
  TITLE_BOOST,
} from './callSearch';
import { type ChunkTables, isSummary } from './chunkTables';
import { type HeadTerms, holds } from './headTerms';
import { spreadPairs } from './packedList';
import { RankOrder } from './rankOrder';

/** Where each call's packed pairs of one term are: counts[call] of them from arrays[source][at[call]] on. */
export interface TermPostings {
  /** By source (`QuestionIndexes.sources`): the packed pairs its calls' pairs of the term are in. */
  arrays: Uint8Array[];
  at: Uint32Array;
  counts: Uint32Array;
}

/**
 * The indexes of a question's calls: each call's chunk table, and where its pairs of each question term are.
 * The arrays by call may be longer than the calls (kept from question to question): only the first
 * `heads.length` entries count.
 */
export interface QuestionIndexes {
  /** The calls indexed, in the order asked (calls that could not be read are left out). */
  heads: readonly CallHead[];
  /**
   * Per call, where its chunk table and pairs are: a kept segment or the pending one (which hold many calls
   * each), or a call's own index. By source, the tables; per call, its place in its source's tables.
   */
  sources: Uint32Array;
  tables: ChunkTables[];
  places: Uint32Array;
  /** The question's distinct terms, and per term its pairs in each call. */
  terms: string[];
  postings: TermPostings[];
}

/** A chunk kept for an answer, before its text is read. */
export interface Ranked extends SearchResult {
  head: CallHead;
  /** The call's place among the question's calls. */
  call: number;
  /** The chunk's place among its call's chunks. */
  at: number;
  /** Its length in code points. */
  length: number;
}

/** The ranked chunks, and how many scored. */
export type RankedChunks = Iterable<Ranked> & { count: number };

function ranking(q: QuestionIndexes, call: number, at: number, score: number): Ranked {
  const head = q.heads[call] as CallHead;
  const tables = q.tables[q.sources[call] as number] as ChunkTables;
  const place = q.places[call] as number;
  return {
    chunk: {
      callID: head.id,
      title: head.title,
      date: head.startedAt,
      // A transcript chunk's offset comes with its text.
      offset: 0,
      kind: isSummary(tables, place, at) ? 'summary' : 'transcript',
      text: '',
    },
    score,
    head,
    call,
    at,
    length: tables.lengths[(tables.first[place] as number) + at] ?? 0,
  };
}

/**
 * The arrays a question's scoring works in, kept from question to question: at 100,000 calls they are a few
 * megabytes, which each question made anew and left to the collector. What `score` answers reads them
 * lazily, so it holds until the room scores again.
 */
export class ScoringRoom {
  times = new Float64Array(0);
  byTime = new Uint32Array(0);
  firsts = new Uint32Array(0);
  scores = new Float64Array(0);
  scored = new Uint32Array(0);
  /** Occurrences of term t in chunk `at` of the call at [at * terms + t], all 0 again after each call. */
  occurrences = new Uint32Array(0);

  /** Room for `calls` calls and `chunks` chunks. */
  fit(calls: number, chunks: number): void {
    if (this.times.length < calls) {
      this.times = new Float64Array(calls);
      this.byTime = new Uint32Array(calls);
      this.firsts = new Uint32Array(calls);
    }
    if (this.scores.length < chunks) {
      this.scores = new Float64Array(chunks);
      this.scored = new Uint32Array(chunks);
    }
  }
}

/**
 * Every chunk with a positive score, best first; equal scores keep the newest call first, then the order
 * scored. `termsOf` gives the numbers of the terms of a call's title and other attendees, which boost every
 * chunk of the call; `termIds` the question's terms' numbers (-1: a term no call holds).
 */
export function score(
  q: QuestionIndexes,
  named: ReadonlySet<CallHead>,
  now: Date,
  termsOf: (head: CallHead) => HeadTerms,
  termIds: Int32Array,
  room = new ScoringRoom(),
): RankedChunks {
  const { heads, sources, tables, places, terms, postings } = q;
  const calls = heads.length;
  const termCount = terms.length;
  let chunkCount = 0;
  let termTotal = 0;
  const df = new Float64Array(termCount);
  for (let call = 0; call < calls; call += 1) {
    const { first, termCounts } = tables[sources[call] as number] as ChunkTables;
    const place = places[call] as number;
    const end = first[place + 1] as number;
    for (let at = first[place] as number; at < end; at += 1) termTotal += termCounts[at] as number;
    chunkCount += end - (first[place] as number);
    for (let t = 0; t < termCount; t += 1)
      df[t] = (df[t] as number) + ((postings[t] as TermPostings).counts[call] as number);
  }
  const avgLen = Math.max(1, termTotal / Math.max(1, chunkCount));
  const idf = Float64Array.from(df, (n) => idfOf(chunkCount, n));

  // Chunks are numbered newest call first (calls of the same time in their order), then in chunk order:
  // ranking by score, then by number, is then the stable sort by score and time the plain search makes.
  room.fit(calls, chunkCount);
  const { times, byTime, firsts, scores, scored } = room;
  // The calls come newest first as listed: then that is their order, with no sort's work arrays.
  let listedOrder = true;
  for (let call = 0; call < calls; call += 1) {
    times[call] = (heads[call] as CallHead).startedAt.getTime();
    byTime[call] = call;
    if (call > 0 && !((times[call] as number) <= (times[call - 1] as number))) listedOrder = false;
  }
  if (!listedOrder) {
    const sorted = Array.from(byTime.subarray(0, calls)).sort((a, b) => (times[b] as number) - (times[a] as number));
    byTime.set(sorted);
  }
  room.occurrences.fill(0);
  let scoredCount = 0;
  let number = 0;
  for (let rank = 0; rank < calls; rank += 1) {
    const call = byTime[rank] as number;
    const head = heads[call] as CallHead;
    const table = tables[sources[call] as number] as ChunkTables;
    const place = places[call] as number;
    const first = table.first[place] as number;
    const count = (table.first[place + 1] as number) - first;
    firsts[rank] = number;
    // Title and attendee boosts belong to the call, so every chunk of it gets them.
    const { ids, split, names } = termsOf(head);
    let callBoost = 0;
    for (let t = 0; t < termCount; t += 1) {
      const id = termIds[t] as number;
      if (id < 0) continue;
      const weight = idf[t] as number;
      if (holds(ids, 0, split, id)) callBoost += weight * TITLE_BOOST;
      if (holds(ids, split, names, id)) callBoost += weight * ATTENDEE_BOOST;
    }
    if (room.occurrences.length < count * termCount) room.occurrences = new Uint32Array(count * termCount * 2);
    const occurrences = room.occurrences;
    for (let t = 0; t < termCount; t += 1) {
      const { arrays, at, counts } = postings[t] as TermPostings;
      spreadPairs(
        arrays[sources[call] as number] as Uint8Array,
        at[call] as number,
        counts[call] as number,
        occurrences,
        termCount,
        t,
      );
    }
    // Each chunk's score, the call's chunks' occurrences set to 0 again as they are read.
    const termCounts = table.termCounts;
    const recency = recencyBoost(head.startedAt, now);
    const namedSummary = table.summary[place] === 1 && named.has(head);
    for (let at = 0, slot = 0; at < count; at += 1) {
      let value = callBoost;
      const norm = K1 * (1 - B + (B * (termCounts[first + at] as number)) / avgLen);
      for (let t = 0; t < termCount; t += 1, slot += 1) {
        const tf = occurrences[slot] as number;
        if (tf > 0) {
          value += ((idf[t] as number) * tf * (K1 + 1)) / (tf + norm);
          occurrences[slot] = 0;
        }
      }
      if (at === 0 && namedSummary) value += NAMED_SUMMARY_BOOST;
      if (value > 0) {
        scores[number + at] = value + recency;
        scored[scoredCount++] = number + at;
      }
    }
    number += count;
  }

  const order = new RankOrder(scored.subarray(0, scoredCount), scores);
  const ranks = firsts.subarray(0, calls);
  return {
    count: scoredCount,
    *[Symbol.iterator]() {
      for (let next = order.take(); next >= 0; next = order.take()) {
        const rank = lastAtMost(ranks, next);
        yield ranking(q, byTime[rank] as number, next - (firsts[rank] as number), scores[next] as number);
      }
    },
  };
}

/** The last place whose value is at most `value` in ascending `values` (whose first is at most it). */
function lastAtMost(values: Uint32Array, value: number): number {
  let low = 0;
  let high = values.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if ((values[middle] as number) <= value) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** The summaries of the calls (of the named ones, when any are), newest first, for a question nothing scored in. */
export function summaries(q: QuestionIndexes, named: ReadonlySet<CallHead>): Ranked[] {
  const out: Ranked[] = [];
  q.heads.forEach((head, call) => {
    const tables = q.tables[q.sources[call] as number] as ChunkTables;
    if ((named.size === 0 || named.has(head)) && tables.summary[q.places[call] as number] === 1) {
      out.push(ranking(q, call, 0, 0));
    }
  });
  return out.sort(newestFirst);
}
