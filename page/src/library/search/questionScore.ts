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

/** Where each call's packed pairs of one term are: counts[call] of them from arrays[call][at[call]] on. */
export interface TermPostings {
  arrays: Uint8Array[];
  at: Uint32Array;
  counts: Uint32Array;
}

/** The indexes of a question's calls: each call's chunk table, and where its pairs of each question term are. */
export interface QuestionIndexes {
  /** The calls indexed, in the order asked (calls that could not be read are left out). */
  heads: CallHead[];
  /** Per call, the tables its chunks are in and its place there. */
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
  const tables = q.tables[call] as ChunkTables;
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
): RankedChunks {
  const { heads, tables, places, terms, postings } = q;
  const termCount = terms.length;
  let chunkCount = 0;
  let termTotal = 0;
  const df = new Float64Array(termCount);
  for (let call = 0; call < heads.length; call += 1) {
    const { first, termCounts } = tables[call] as ChunkTables;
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
  const times = heads.map((head) => head.startedAt.getTime());
  const byTime = heads.map((_, call) => call).sort((a, b) => (times[b] as number) - (times[a] as number));
  const firsts = new Uint32Array(heads.length);
  const scoring: Scoring = {
    occurrences: new Uint32Array(0),
    idf,
    avgLen,
    scores: new Float64Array(chunkCount),
    scored: new Uint32Array(chunkCount),
    scoredCount: 0,
  };
  let number = 0;
  byTime.forEach((call, rank) => {
    const head = heads[call] as CallHead;
    const table = tables[call] as ChunkTables;
    const place = places[call] as number;
    const count = (table.first[place + 1] as number) - (table.first[place] as number);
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
    if (scoring.occurrences.length < count * termCount) scoring.occurrences = new Uint32Array(count * termCount * 2);
    for (let t = 0; t < termCount; t += 1) {
      const { arrays, at, counts } = postings[t] as TermPostings;
      spreadPairs(
        arrays[call] as Uint8Array,
        at[call] as number,
        counts[call] as number,
        scoring.occurrences,
        termCount,
        t,
      );
    }
    scoreChunks(scoring, {
      tables: table,
      first: table.first[place] as number,
      count,
      number,
      callBoost,
      recency: recencyBoost(head.startedAt, now),
      namedSummary: table.summary[place] === 1 && named.has(head),
    });
    number += count;
  });

  const { scores, scored, scoredCount } = scoring;
  const order = new RankOrder(scored.subarray(0, scoredCount), scores);
  return {
    count: scoredCount,
    *[Symbol.iterator]() {
      for (let next = order.take(); next >= 0; next = order.take()) {
        const rank = lastAtMost(firsts, next);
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

interface Scoring {
  /** Occurrences of term t in chunk `at` of the call at [at * terms + t], all 0 again after each call. */
  occurrences: Uint32Array;
  idf: Float64Array;
  avgLen: number;
  /** Each chunk's score by number, and the numbers of those that scored. */
  scores: Float64Array;
  scored: Uint32Array;
  scoredCount: number;
}

interface CallScoring {
  tables: ChunkTables;
  /** Its first chunk in the tables, and its number among the question's chunks. */
  first: number;
  number: number;
  count: number;
  callBoost: number;
  recency: number;
  namedSummary: boolean;
}

/** Scores one call's chunks, adding those with a positive score to the scored ones. */
function scoreChunks(s: Scoring, c: CallScoring): void {
  const { occurrences, idf, avgLen, scores, scored } = s;
  const termCounts = c.tables.termCounts;
  const termCount = idf.length;
  let scoredCount = s.scoredCount;
  for (let at = 0, slot = 0; at < c.count; at += 1) {
    let value = c.callBoost;
    const norm = K1 * (1 - B + (B * (termCounts[c.first + at] as number)) / avgLen);
    for (let t = 0; t < termCount; t += 1, slot += 1) {
      const tf = occurrences[slot] as number;
      if (tf > 0) {
        value += ((idf[t] as number) * tf * (K1 + 1)) / (tf + norm);
        occurrences[slot] = 0;
      }
    }
    if (at === 0 && c.namedSummary) value += NAMED_SUMMARY_BOOST;
    if (value > 0) {
      const number = c.number + at;
      scores[number] = value + c.recency;
      scored[scoredCount++] = number;
    }
  }
  s.scoredCount = scoredCount;
}

/** The summaries of the calls (of the named ones, when any are), newest first, for a question nothing scored in. */
export function summaries(q: QuestionIndexes, named: ReadonlySet<CallHead>): Ranked[] {
  const out: Ranked[] = [];
  q.heads.forEach((head, call) => {
    const tables = q.tables[call] as ChunkTables;
    if ((named.size === 0 || named.has(head)) && tables.summary[q.places[call] as number] === 1) {
      out.push(ranking(q, call, 0, 0));
    }
  });
  return out.sort(newestFirst);
}
