// The call search over an index instead of every transcript: each call's chunks are kept as their
// lengths and term counts (no text), so a question reads only the few calls whose chunks it returns.
// It answers exactly as `CallSearch` does: the same chunks, the same order, the same scores.
import { searchTerms } from '../../text/topicMatching';
import { chunkCall, type SearchChunk } from './callChunks';
import { callDigest, type CallHead, type CallRecord } from '../record';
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
import { charCount } from '../../foundation/strings';
import { dateRange, dateWords } from './dateRange';

const INDEX_BATCH = 16;

/** Every term met, once, by number: the calls' indexes hold numbers, not texts. */
export class TermIds {
  private readonly ids = new Map<string, number>();

  idOf(term: string): number {
    let id = this.ids.get(term);
    if (id === undefined) this.ids.set(term, (id = this.ids.size));
    return id;
  }

  find(term: string): number | undefined {
    return this.ids.get(term);
  }
}

/** One call's chunks as the scoring sees them. */
export interface CallIndex {
  kinds: SearchChunk['kind'][];
  offsets: Float64Array;
  /** Each chunk's length in code points. */
  lengths: Uint32Array;
  /** Each chunk's number of terms. */
  termCounts: Uint32Array;
  /** The call's distinct terms by number, ascending; term i's postings are postings[starts[i] … starts[i + 1]). */
  terms: Uint32Array;
  starts: Uint32Array;
  /** Per term: chunk, occurrences, chunk, occurrences, … for the chunks that hold it, in chunk order. */
  postings: Uint32Array;
}

/** The postings of a term in a call's index (empty when the call does not hold it). */
export function postingsOf(index: CallIndex, id: number | undefined): Uint32Array {
  if (id === undefined) return EMPTY;
  let low = 0;
  let high = index.terms.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const found = index.terms[middle] as number;
    if (found === id) return index.postings.subarray(index.starts[middle], index.starts[middle + 1]);
    if (found < id) low = middle + 1;
    else high = middle - 1;
  }
  return EMPTY;
}

const EMPTY = new Uint32Array(0);

/** The index of one whole call. */
export function indexCall(record: CallRecord, ids: TermIds): CallIndex {
  const chunks = chunkCall(record);
  const byTerm = new Map<number, number[]>();
  const termCounts = new Uint32Array(chunks.length);
  chunks.forEach((chunk, at) => {
    const counts = new Map<string, number>();
    const terms = searchTerms(chunk.text);
    for (const term of terms) counts.set(term, (counts.get(term) ?? 0) + 1);
    termCounts[at] = terms.length;
    for (const [term, count] of counts) {
      const id = ids.idOf(term);
      let list = byTerm.get(id);
      if (!list) byTerm.set(id, (list = []));
      list.push(at, count);
    }
  });
  const terms = Uint32Array.from(byTerm.keys()).sort();
  const starts = new Uint32Array(terms.length + 1);
  let size = 0;
  terms.forEach((id, i) => {
    starts[i] = size;
    size += byTerm.get(id)?.length ?? 0;
  });
  starts[terms.length] = size;
  const postings = new Uint32Array(size);
  terms.forEach((id, i) => postings.set(byTerm.get(id) ?? [], starts[i]));
  return {
    kinds: chunks.map((chunk) => chunk.kind),
    offsets: Float64Array.from(chunks.map((chunk) => chunk.offset)),
    lengths: Uint32Array.from(chunks.map((chunk) => charCount(chunk.text))),
    termCounts,
    terms,
    starts,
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
  private readonly ids = new TermIds();

  constructor(private readonly deps: IndexedSearchDeps) {}

  /** The indexes of the calls, reading whole only the calls not indexed yet. */
  async indexesOf(heads: readonly CallHead[]): Promise<Map<CallHead, CallIndex>> {
    const missing = heads.filter((head) => !this.indexes.has(head));
    // A few calls at a time, so that only those few are ever held whole.
    for (let from = 0; from < missing.length; from += INDEX_BATCH) {
      const batch = missing.slice(from, from + INDEX_BATCH);
      const byId = new Map(batch.map((head) => [head.id, head]));
      for (const record of await this.deps.records(batch)) {
        const head = byId.get(record.id);
        if (head) this.indexes.set(head, indexCall(record, this.ids));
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

    let ranked = terms.length > 0 ? score(inScope, indexes, [...new Set(terms)], this.ids, named, now) : [];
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
  ids: TermIds,
  named: Set<CallHead>,
  now: Date,
): Ranked[] {
  const termIds = terms.map((term) => ids.find(term));
  let chunkCount = 0;
  let termTotal = 0;
  const df = new Map<string, number>(terms.map((term) => [term, 0]));
  for (const head of calls) {
    const index = indexes.get(head) as CallIndex;
    chunkCount += index.kinds.length;
    for (const count of index.termCounts) termTotal += count;
    terms.forEach((term, t) => {
      const list = postingsOf(index, termIds[t]);
      if (list.length > 0) df.set(term, (df.get(term) ?? 0) + list.length / 2);
    });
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
    const counts = termIds.map((id) => {
      const tf = new Uint32Array(index.kinds.length);
      const list = postingsOf(index, id);
      for (let i = 0; i < list.length; i += 2) tf[list[i] as number] = list[i + 1] as number;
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
