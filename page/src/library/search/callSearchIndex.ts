// The call search over an index instead of every transcript: each call's chunks are kept as their
// lengths and term counts (no text), so a question reads only the few calls whose chunks it returns.
// It answers exactly as `CallSearch` does: the same chunks, the same order, the same scores.
// With a store, the index is also kept in the cache folder (see storedIndex.ts): a question then reads
// only its terms' lists there, and indexes from their files only the calls changed since it was made.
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
import type { FileStatEntry } from '../../foundation/records';
import { type IndexCacheFiles, StoredIndex, StoredIndexWriter, type TermList } from './storedIndex';

const INDEX_BATCH = 16;

/** Every term met, once, by number: the calls' indexes hold numbers, not texts. */
export class TermIds {
  private readonly ids = new Map<string, number>();
  private readonly terms: string[] = [];

  idOf(term: string): number {
    let id = this.ids.get(term);
    if (id === undefined) {
      this.ids.set(term, (id = this.ids.size));
      this.terms.push(term);
    }
    return id;
  }

  termOf(id: number): string {
    return this.terms[id] ?? '';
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
  /** Where the index is kept between starts. */
  store?: IndexStore;
}

export interface IndexStore {
  files: IndexCacheFiles;
  /** Every listed call. */
  heads: () => readonly CallHead[];
  /** The size and time of the "call.json" a listed head was read from; nothing for a head not read from its file as it is. */
  stampOf: (head: CallHead) => FileStatEntry | undefined;
}

/** How many listed calls may be missing from the kept index before it is made again. */
const rebuildAt = (calls: number): number => Math.max(32, Math.floor(calls / 20));

const breather = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

const sameStamp = (a: FileStatEntry, b: FileStatEntry | undefined): boolean =>
  b !== undefined && a.size === b.size && a.modifiedMs === b.modifiedMs;

/**
 * Each listed call's index, kept while its head is: an edit, a sync or a file changed by hand gives
 * the call a new head, whose index is made afresh when a question next needs it.
 */
export class CallSearchIndex {
  private readonly indexes = new WeakMap<CallHead, CallIndex>();
  private readonly ids = new TermIds();
  private stored: Promise<StoredIndex | undefined> | undefined;
  private building: Promise<void> | undefined;
  /** Set when the kept index could not be written: this run indexes in memory only. */
  private cannotKeep = false;

  constructor(private readonly deps: IndexedSearchDeps) {}

  /** Reads the kept index, and makes it again when it is missing or far behind the listed calls. */
  async prepare(): Promise<void> {
    const store = this.deps.store;
    if (!store || this.cannotKeep) return;
    if (this.building) return this.building;
    const stored = await this.storedIndex(store);
    if (!stored || this.missingFrom(stored, store, store.heads()) > rebuildAt(store.heads().length)) {
      await this.build(store);
    }
  }

  /**
   * The indexes of the calls for a question of these terms: from the kept index for the calls it holds
   * as their files are, else made from the calls read whole (and kept in memory while their heads are).
   */
  async indexesOf(heads: readonly CallHead[], terms: readonly string[] = []): Promise<Map<CallHead, CallIndex>> {
    const kept = await this.keptIndexes(heads, [...new Set(terms)]);
    const missing = heads.filter((head) => !kept.has(head) && !this.indexes.has(head));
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
      const index = kept.get(head) ?? this.indexes.get(head);
      if (index) out.set(head, index);
    }
    return out;
  }

  private storedIndex(store: IndexStore): Promise<StoredIndex | undefined> {
    this.stored ??= StoredIndex.read(store.files);
    return this.stored;
  }

  /** How many of the calls, each read from its file as it is, the kept index lacks. */
  private missingFrom(stored: StoredIndex, store: IndexStore, heads: readonly CallHead[]): number {
    let missing = 0;
    for (const head of heads) {
      const stamp = store.stampOf(head);
      const call = stored.calls.get(head.id);
      if (stamp && !(call && sameStamp(call.stamp, stamp))) missing += 1;
    }
    return missing;
  }

  private async keptIndexes(heads: readonly CallHead[], terms: string[]): Promise<Map<CallHead, CallIndex>> {
    const store = this.deps.store;
    if (!store || this.cannotKeep) return new Map();
    // A kept index that is missing or does not read back whole is made once, then read again.
    for (let attempt = 0; attempt < 2 && !this.cannotKeep; attempt += 1) {
      let stored = await this.storedIndex(store);
      // Without a kept index, one being made is waited for rather than every call read twice.
      if (!stored && this.building) {
        await this.building;
        stored = await this.storedIndex(store);
      }
      const lists = stored ? await Promise.all(terms.map((term) => stored.list(term))) : [];
      if (stored && lists.every((list): list is TermList => list !== undefined)) {
        const listed = store.heads();
        if (this.missingFrom(stored, store, listed) > rebuildAt(listed.length)) void this.build(store);
        return this.fromLists(stored, store, heads, terms, lists);
      }
      this.stored = undefined;
      if (attempt === 0) await this.build(store);
    }
    return new Map();
  }

  /** Each call's index for these terms alone, from the kept chunk tables and term lists. */
  private fromLists(
    stored: StoredIndex,
    store: IndexStore,
    heads: readonly CallHead[],
    terms: string[],
    lists: TermList[],
  ): Map<CallHead, CallIndex> {
    const termIds = terms.map((term) => this.ids.idOf(term));
    // A call's index keeps its terms in ascending number.
    const order = terms.map((_, t) => t).sort((a, b) => (termIds[a] as number) - (termIds[b] as number));
    // Where each call's triples start and end in each term's list (a list runs in slot order).
    const ranges = lists.map((list) => {
      const from = new Int32Array(stored.calls.size).fill(-1);
      const to = new Int32Array(stored.calls.size);
      for (let i = 0; i < list.length; i += 3) {
        const slot = list[i] as number;
        if ((from[slot] as number) < 0) from[slot] = i;
        to[slot] = i + 3;
      }
      return { from, to };
    });
    const out = new Map<CallHead, CallIndex>();
    for (const head of heads) {
      const call = stored.calls.get(head.id);
      if (!call || !sameStamp(call.stamp, store.stampOf(head))) continue;
      let present = 0;
      let size = 0;
      for (const t of order) {
        const range = ranges[t] as { from: Int32Array; to: Int32Array };
        const from = range.from[call.slot] as number;
        if (from < 0) continue;
        present += 1;
        size += (((range.to[call.slot] as number) - from) / 3) * 2;
      }
      const ids = new Uint32Array(present);
      const starts = new Uint32Array(present + 1);
      const postings = new Uint32Array(size);
      let k = 0;
      let at = 0;
      for (const t of order) {
        const range = ranges[t] as { from: Int32Array; to: Int32Array };
        const list = lists[t] as TermList;
        const from = range.from[call.slot] as number;
        if (from < 0) continue;
        ids[k] = termIds[t] as number;
        starts[k] = at;
        for (let i = from; i < (range.to[call.slot] as number); i += 3) {
          postings[at++] = list[i + 1] as number;
          postings[at++] = list[i + 2] as number;
        }
        k += 1;
      }
      starts[present] = at;
      out.set(head, {
        kinds: call.kinds,
        offsets: call.offsets,
        lengths: call.lengths,
        termCounts: call.termCounts,
        terms: ids,
        starts,
        postings,
      });
    }
    return out;
  }

  private build(store: IndexStore): Promise<void> {
    this.building ??= this.buildNow(store)
      .catch(() => {
        this.cannotKeep = true;
      })
      .finally(() => {
        this.building = undefined;
        // The new generation is read at once, so that the next question finds it in memory.
        this.stored = StoredIndex.read(store.files);
      });
    return this.building;
  }

  /** Makes the kept index afresh from every listed call, a few calls at a time, letting the page answer between. */
  private async buildNow(store: IndexStore): Promise<void> {
    const writer = new StoredIndexWriter();
    const ids = new TermIds();
    const listed = store.heads().flatMap((head) => {
      const stamp = store.stampOf(head);
      return stamp ? [{ head, stamp }] : [];
    });
    for (let from = 0; from < listed.length; from += INDEX_BATCH) {
      const batch = listed.slice(from, from + INDEX_BATCH);
      const byId = new Map(batch.map((item) => [item.head.id, item]));
      for (const record of await this.deps.records(batch.map((item) => item.head))) {
        const item = byId.get(record.id);
        // A call changed meanwhile is left for the next time the index is made.
        if (!item || !sameStamp(item.stamp, store.stampOf(item.head))) continue;
        const index = indexCall(record, ids);
        writer.add({
          id: record.id,
          stamp: item.stamp,
          kinds: index.kinds,
          offsets: index.offsets,
          lengths: index.lengths,
          termCounts: index.termCounts,
          terms: [...index.terms].map((id, i) => [
            ids.termOf(id),
            index.postings.subarray(index.starts[i], index.starts[i + 1]),
          ]),
        });
        await breather();
      }
    }
    await writer.write(store.files, Date.now(), breather);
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
    const indexes = await this.indexesOf(scope, terms);
    // A call that could not be read has no chunks, as its record would have none to search.
    const inScope = scope.filter((head) => indexes.has(head));

    let ranked: Iterable<Ranked> & { count?: number } =
      terms.length > 0 ? score(inScope, indexes, [...new Set(terms)], this.ids, named, now) : [];
    if ((ranked.count ?? 0) === 0 && (range !== undefined || terms.length === 0 || named.size > 0)) {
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
): Iterable<Ranked> & { count: number } {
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

  // Every chunk that scored, as numbers: a common word scores nearly every chunk of a large library,
  // and only the first few are ever made into results.
  const scoredHeads: number[] = [];
  const scoredAt: number[] = [];
  const values: number[] = [];
  calls.forEach((head, h) => {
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
      if (value > 0) {
        scoredHeads.push(h);
        scoredAt.push(at);
        values.push(value + recency);
      }
    }
  });
  const times = calls.map((head) => head.startedAt.getTime());
  // Stable, as the plain search's sort of its results: equal scores keep the newest call first, then the
  // order the chunks were scored in.
  const order = values
    .map((_, i) => i)
    .sort(
      (a, b) =>
        (values[b] as number) - (values[a] as number) ||
        (times[scoredHeads[b] as number] as number) - (times[scoredHeads[a] as number] as number),
    );
  return {
    count: order.length,
    *[Symbol.iterator]() {
      for (const i of order) {
        const head = calls[scoredHeads[i] as number] as CallHead;
        yield ranking(head, indexes.get(head) as CallIndex, scoredAt[i] as number, values[i] as number);
      }
    },
  };
}
