// The call search over an index instead of every transcript: each call's chunks are kept as their
// lengths and term counts (no text), so a question reads only the few calls whose chunks it returns.
// It answers exactly as `CallSearch` does: the same chunks, the same order, the same scores.
// With a store, the index is also kept in the cache folder (see storedIndex.ts): a question then reads
// only its terms' lists there, and indexes from their files only the calls changed since it was made.
import { giveWay, workSlices } from '../../foundation/giveWay';
import { searchTerms } from '../../text/topicMatching';
import { chunkCall, type SearchChunk } from './callChunks';
import { callDigest, type CallHead, type CallRecord } from '../record';
import {
  MAX_RESULT_CHARS,
  MAX_RESULT_CHUNKS,
  type NameableAttendee,
  namedAttendeeCalls,
  nameableAttendees,
  type SearchResult,
  withinBudget,
} from './callSearch';
import { charCount } from '../../foundation/strings';
import { dateRange, dateWords } from './dateRange';
import { sameStamp } from '../../foundation/fileStamps';
import type { FileStatEntry } from '../../foundation/records';
import { callTables, type ChunkTables } from './chunkTables';
import { PackedWriter, writePairs } from './packedList';
import { type CallTerms, callTerms, type QuestionIndexes, type Ranked, score, summaries } from './questionScore';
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

/** One call's index, made from its record. */
export interface CallIndex {
  /** The call's chunk table (the only call in it). */
  tables: ChunkTables;
  /** The call's distinct terms by number, ascending. */
  terms: Uint32Array;
  /** Term i's packed pairs are bytes[at[i] … at[i + 1]), counts[i] of them. */
  at: Uint32Array;
  counts: Uint32Array;
  bytes: Uint8Array;
}

/** Where the term's postings are among the index's terms, or -1 when the call does not hold it. */
function termAt(index: CallIndex, id: number | undefined): number {
  if (id === undefined) return -1;
  let low = 0;
  let high = index.terms.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const found = index.terms[middle] as number;
    if (found === id) return middle;
    if (found < id) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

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
  const at = new Uint32Array(terms.length + 1);
  const counts = new Uint32Array(terms.length);
  const out = new PackedWriter();
  terms.forEach((id, i) => {
    const pairs = byTerm.get(id) ?? [];
    at[i] = out.size;
    counts[i] = pairs.length / 2;
    writePairs(out, pairs);
  });
  at[terms.length] = out.size;
  return {
    tables: callTables({
      summary: chunks[0]?.kind === 'summary',
      lengths: chunks.map((chunk) => charCount(chunk.text)),
      termCounts,
    }),
    terms,
    at,
    counts,
    bytes: out.packed(),
  };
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

/** The kept index and its lists of a question's terms. */
interface KeptLists {
  stored: StoredIndex;
  lists: TermList[];
}

/** How many listed calls may be missing from the kept index before it is made again. */
const rebuildAt = (calls: number): number => Math.max(32, Math.floor(calls / 20));

/**
 * Each listed call's index, kept while its head is: an edit, a sync or a file changed by hand gives
 * the call a new head, whose index is made afresh when a question next needs it.
 */
export class CallSearchIndex {
  private readonly indexes = new WeakMap<CallHead, CallIndex>();
  /**
   * What a question needs of each call's title and attendees, worked out once per head (a changed call is
   * listed as a new head): working it out again for every call took about a third of each question.
   */
  private readonly callTerms = new WeakMap<CallHead, CallTerms & { nameable: NameableAttendee[] }>();
  /** The terms of each attendee name and address met, which recur from call to call. */
  private readonly nameTerms = new Map<string, readonly string[]>();
  private readonly termsOfName = (text: string): readonly string[] => {
    let terms = this.nameTerms.get(text);
    if (!terms) {
      terms = searchTerms(text);
      this.nameTerms.set(text, terms);
    }
    return terms;
  };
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
  async indexesOf(heads: readonly CallHead[], terms: readonly string[] = []): Promise<QuestionIndexes> {
    const distinct = [...new Set(terms)];
    const kept = await this.keptLists(distinct);
    const store = this.deps.store;
    const slots = new Int32Array(heads.length).fill(-1);
    if (kept && store) heads.forEach((head, h) => (slots[h] = kept.stored.slotOf(head.id, store.stampOf(head))));
    const missing = heads.filter((head, h) => slots[h] === -1 && !this.indexes.has(head));
    // A few calls at a time, so that only those few are ever held whole.
    for (let from = 0; from < missing.length; from += INDEX_BATCH) {
      const batch = missing.slice(from, from + INDEX_BATCH);
      const byId = new Map(batch.map((head) => [head.id, head]));
      for (const record of await this.deps.records(batch)) {
        const head = byId.get(record.id);
        if (head) this.indexes.set(head, indexCall(record, this.ids));
      }
    }

    const q: QuestionIndexes = {
      heads: [],
      tables: [],
      places: new Uint32Array(heads.length),
      terms: distinct,
      postings: distinct.map(() => ({
        arrays: [],
        at: new Uint32Array(heads.length),
        counts: new Uint32Array(heads.length),
      })),
    };
    const termIds = distinct.map((term) => this.ids.find(term));
    const none = new Uint8Array(0);
    heads.forEach((head, h) => {
      const slot = slots[h] as number;
      const index = slot < 0 ? this.indexes.get(head) : undefined;
      if (slot < 0 && !index) return;
      const call = q.heads.length;
      q.heads.push(head);
      q.tables.push(index ? index.tables : (kept as KeptLists).stored.tables);
      q.places[call] = index ? 0 : slot;
      q.postings.forEach((postings, t) => {
        if (index) {
          const at = termAt(index, termIds[t]);
          postings.arrays.push(at < 0 ? none : index.bytes);
          postings.at[call] = at < 0 ? 0 : (index.at[at] as number);
          postings.counts[call] = at < 0 ? 0 : (index.counts[at] as number);
        } else {
          const list = (kept as KeptLists).lists[t] as TermList;
          postings.arrays.push(list.bytes);
          postings.at[call] = list.at[slot] as number;
          postings.counts[call] = list.counts[slot] as number;
        }
      });
    });
    return q;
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
      if (stamp && stored.slotOf(head.id, stamp) < 0) missing += 1;
    }
    return missing;
  }

  /** The kept index with the lists of these terms, or nothing when there is none to use. */
  private async keptLists(terms: string[]): Promise<KeptLists | undefined> {
    const store = this.deps.store;
    if (!store || this.cannotKeep) return undefined;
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
        return { stored, lists };
      }
      this.stored = undefined;
      if (attempt === 0) await this.build(store);
    }
    return undefined;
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
    const slice = workSlices();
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
          summary: index.tables.summary[0] === 1,
          lengths: index.tables.lengths,
          termCounts: index.tables.termCounts,
          terms: [...index.terms].map((id, i) => [
            ids.termOf(id),
            { count: index.counts[i] as number, bytes: index.bytes.subarray(index.at[i], index.at[i + 1]) },
          ]),
        });
        await slice();
      }
    }
    await writer.write(store.files, Date.now(), giveWay);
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
    const named = namedAttendeeCalls(query, terms, scope, (head) => this.termsOf(head).nameable);
    // A call that could not be read has no chunks, as its record would have none to search.
    const indexes = await this.indexesOf(scope, terms);

    const scored = terms.length > 0 ? score(indexes, named, now, (head) => this.termsOf(head)) : undefined;
    const bySummary = (scored?.count ?? 0) === 0 && (range !== undefined || terms.length === 0 || named.size > 0);
    const ranked: Iterable<Ranked> = bySummary ? summaries(indexes, named) : (scored ?? []);
    return this.withTexts(withinBudget(ranked, maxChunks, maxChars, (result) => result.length));
  }

  private termsOf(head: CallHead): CallTerms & { nameable: NameableAttendee[] } {
    let terms = this.callTerms.get(head);
    if (!terms) {
      terms = { ...callTerms(head, this.termsOfName), nameable: nameableAttendees(head, this.termsOfName) };
      this.callTerms.set(head, terms);
    }
    return terms;
  }

  /** The kept chunks with their texts: a summary's is the call's digest; a transcript's is read from the call. */
  private async withTexts(kept: Ranked[]): Promise<SearchResult[]> {
    const toRead = [...new Set(kept.filter((r) => r.chunk.kind === 'transcript').map((r) => r.head))];
    const chunks = new Map<string, SearchChunk[]>();
    for (const record of await this.deps.records(toRead)) chunks.set(record.id, chunkCall(record));
    return kept.map(({ chunk, score, head, at }) => {
      if (chunk.kind === 'summary') return { chunk: { ...chunk, text: callDigest(head) }, score };
      const read = chunks.get(head.id)?.[at];
      return { chunk: { ...chunk, offset: read?.offset ?? 0, text: read?.text ?? '' }, score };
    });
  }
}
