// The call search over an index instead of every transcript: each call's chunks are kept as their
// lengths and term counts (no text), so a question reads only the few calls whose chunks it returns.
// It answers exactly as `CallSearch` does: the same chunks, the same order, the same scores.
import { searchTerms } from '../text/topicMatching';
import { chunkCall, type SearchChunk } from './callChunks';
import type { CallHead } from './callHeads';
import type { CallRecord } from './callRecord';
import {
  ATTENDEE_BOOST,
  B,
  attendeeTerms,
  idfOf,
  K1,
  MAX_RESULT_CHARS,
  MAX_RESULT_CHUNKS,
  NAMED_SUMMARY_BOOST,
  namedAttendeeCalls,
  newestFirst,
  recencyBoost,
  type SearchResult,
  TITLE_BOOST,
  withinBudget,
} from './callSearch';
import { callDigest } from './callViews';
import { charCount } from '../foundation/strings';
import { dateRange, dateWords } from './dateRange';

/** One call's chunks as the scoring sees them. */
export interface CallIndex {
  kinds: SearchChunk['kind'][];
  offsets: Float64Array;
  /** Each chunk's length in code points. */
  lengths: Uint32Array;
  /** Each chunk's number of terms. */
  termCounts: Uint32Array;
  /** Term → [chunk, occurrences, chunk, occurrences, …] for the chunks that hold it, in chunk order. */
  postings: Map<string, Uint32Array>;
}

/** The index of one whole call. */
export function indexCall(record: CallRecord): CallIndex {
  const chunks = chunkCall(record);
  const byTerm = new Map<string, number[]>();
  const termCounts = new Uint32Array(chunks.length);
  chunks.forEach((chunk, at) => {
    const counts = new Map<string, number>();
    const terms = searchTerms(chunk.text);
    for (const term of terms) counts.set(term, (counts.get(term) ?? 0) + 1);
    termCounts[at] = terms.length;
    for (const [term, count] of counts) {
      let list = byTerm.get(term);
      if (!list) byTerm.set(term, (list = []));
      list.push(at, count);
    }
  });
  const postings = new Map<string, Uint32Array>();
  for (const [term, list] of byTerm) postings.set(term, Uint32Array.from(list));
  return {
    kinds: chunks.map((chunk) => chunk.kind),
    offsets: Float64Array.from(chunks.map((chunk) => chunk.offset)),
    lengths: Uint32Array.from(chunks.map((chunk) => charCount(chunk.text))),
    termCounts,
    postings,
  };
}

interface Ranked extends SearchResult {
  head: CallHead;
  at: number;
  length: number;
}

export interface IndexedSearchDeps {
  /** The given calls whole, in their order (calls that cannot be read left out). */
  records: (heads: readonly CallHead[]) => Promise<CallRecord[]>;
}

/**
 * Each listed call's index, kept while its head is: an edit, a sync or a file changed by hand gives
 * the call a new head, whose index is made afresh when a question next needs it.
 */
export class CallSearchIndex {
  private readonly indexes = new WeakMap<CallHead, CallIndex>();

  constructor(private readonly deps: IndexedSearchDeps) {}

  /** The indexes of the calls, reading whole only the calls not indexed yet. */
  async indexesOf(heads: readonly CallHead[]): Promise<Map<CallHead, CallIndex>> {
    const missing = heads.filter((head) => !this.indexes.has(head));
    if (missing.length > 0) {
      const byId = new Map(missing.map((head) => [head.id, head]));
      for (const record of await this.deps.records(missing)) {
        const head = byId.get(record.id);
        if (head) this.indexes.set(head, indexCall(record));
      }
    }
    const out = new Map<CallHead, CallIndex>();
    for (const head of heads) {
      const index = this.indexes.get(head);
      if (index) out.set(head, index);
    }
    return out;
  }

  /** The best chunks for a question among the calls, as `CallSearch` picks them. */
  async search(
    heads: readonly CallHead[],
    query: string,
    now: Date = new Date(),
    firstWeekday = 1,
    maxChunks = MAX_RESULT_CHUNKS,
    maxChars = MAX_RESULT_CHARS,
  ): Promise<SearchResult[]> {
    const range = dateRange(query, now, firstWeekday);
    const scope = range ? heads.filter((call) => call.startedAt >= range.start && call.startedAt < range.end) : heads;
    if (scope.length === 0) return [];
    let terms = searchTerms(query);
    if (range) terms = terms.filter((term) => !dateWords.has(term));
    const named = namedAttendeeCalls(query, terms, scope);
    const indexes = await this.indexesOf(scope);
    // A call that could not be read has no chunks, as its record would have none to search.
    const inScope = scope.filter((head) => indexes.has(head));

    let ranked = terms.length > 0 ? score(inScope, indexes, [...new Set(terms)], named, now) : [];
    if (ranked.length === 0 && (range !== undefined || terms.length === 0 || named.size > 0)) {
      ranked = inScope
        .filter((head) => named.size === 0 || named.has(head))
        .flatMap((head) => {
          const index = indexes.get(head) as CallIndex;
          return index.kinds.flatMap((kind, at) => (kind === 'summary' ? [ranking(head, index, at, 0)] : []));
        })
        .sort(newestFirst);
    }
    return this.withTexts(withinBudget(ranked, maxChunks, maxChars, (result) => result.length));
  }

  /** The kept chunks with their texts: a summary's is the call's digest; a transcript's is read from the call. */
  private async withTexts(kept: Ranked[]): Promise<SearchResult[]> {
    const toRead = [...new Set(kept.filter((r) => r.chunk.kind === 'transcript').map((r) => r.head))];
    const chunks = new Map<string, SearchChunk[]>();
    for (const record of await this.deps.records(toRead)) chunks.set(record.id, chunkCall(record));
    return kept.map(({ chunk, score, head, at }) => {
      const text = chunk.kind === 'summary' ? callDigest(head) : (chunks.get(head.id)?.[at]?.text ?? '');
      return { chunk: { ...chunk, text }, score };
    });
  }
}

function ranking(head: CallHead, index: CallIndex, at: number, score: number): Ranked {
  return {
    chunk: {
      callID: head.id,
      title: head.title,
      date: head.startedAt,
      offset: index.offsets[at] ?? 0,
      kind: index.kinds[at] ?? 'transcript',
      text: '',
    },
    score,
    head,
    at,
    length: index.lengths[at] ?? 0,
  };
}

// The same arithmetic in the same order as `CallSearch`, so the scores agree to the last bit.
function score(
  calls: readonly CallHead[],
  indexes: Map<CallHead, CallIndex>,
  terms: string[],
  named: Set<CallHead>,
  now: Date,
): Ranked[] {
  let chunkCount = 0;
  let termTotal = 0;
  const df = new Map<string, number>(terms.map((term) => [term, 0]));
  for (const head of calls) {
    const index = indexes.get(head) as CallIndex;
    chunkCount += index.kinds.length;
    for (const count of index.termCounts) termTotal += count;
    for (const term of terms) {
      const list = index.postings.get(term);
      if (list) df.set(term, (df.get(term) ?? 0) + list.length / 2);
    }
  }
  const avgLen = Math.max(1, termTotal / Math.max(1, chunkCount));
  const idf = new Map(terms.map((term) => [term, idfOf(chunkCount, df.get(term) ?? 0)]));

  const results: Ranked[] = [];
  for (const head of calls) {
    const index = indexes.get(head) as CallIndex;
    const titleTerms = new Set(searchTerms(head.title));
    const attendees = attendeeTerms(head);
    let callBoost = 0;
    for (const term of terms) {
      const weight = idf.get(term) ?? 0;
      if (titleTerms.has(term)) callBoost += weight * TITLE_BOOST;
      if (attendees.has(term)) callBoost += weight * ATTENDEE_BOOST;
    }
    const recency = recencyBoost(head.startedAt, now);
    // Each query term's occurrences per chunk of this call.
    const counts = terms.map((term) => {
      const tf = new Uint32Array(index.kinds.length);
      const list = index.postings.get(term);
      if (list) for (let i = 0; i < list.length; i += 2) tf[list[i] as number] = list[i + 1] as number;
      return tf;
    });
    for (let at = 0; at < index.kinds.length; at += 1) {
      let value = callBoost;
      const norm = K1 * (1 - B + (B * (index.termCounts[at] ?? 0)) / avgLen);
      terms.forEach((term, t) => {
        const tf = counts[t]?.[at] ?? 0;
        if (tf > 0) value += ((idf.get(term) ?? 0) * tf * (K1 + 1)) / (tf + norm);
      });
      if (index.kinds[at] === 'summary' && named.has(head)) value += NAMED_SUMMARY_BOOST;
      if (value > 0) results.push(ranking(head, index, at, value + recency));
    }
  }
  return results.sort((a, b) => b.score - a.score || newestFirst(a, b));
}
