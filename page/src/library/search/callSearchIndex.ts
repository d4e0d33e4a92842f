// The call search over an index instead of every transcript: each call's chunks are kept as their
// lengths and term counts (no text), so a question reads only the few calls whose chunks it returns.
// It answers exactly as `CallSearch` does: the same chunks, the same order, the same scores.
//
// With a store, the index is also kept in the cache folder (see keptIndex.ts), made in the background a
// few calls at a time, newest first, and kept up with the list. A question never waits for it: it takes
// the calls the kept index holds, indexes what it can of the others within a bound of time, and says how
// many calls it searched. The excerpts are taken from the very version of each call that was scored: a
// call found changed since is indexed again from the file as it is, and the question scored again.
import { giveWay, type Paced, pacedForInput, workSlices } from '../../foundation/giveWay';
import { sameStamp } from '../../foundation/fileStamps';
import type { FileStatEntry } from '../../foundation/records';
import { searchTerms } from '../../text/topicMatching';
import { callDigest, type CallHead, type CallRecord } from '../record';
import { chunkCall } from './callChunks';
import { MAX_RESULT_CHARS, MAX_RESULT_CHUNKS, type SearchResult, withinBudget } from './callSearch';
import { callPrints, type CallIndex, type CallPrints, digestPrint, indexCall, TermIds } from './callTermIndex';
import { callTables, type ChunkTables } from './chunkTables';
import { dateRange, dateWords } from './dateRange';
import {
  type IndexCacheFiles,
  KeptIndex,
  type SearchedSegment,
  type Segment,
  SegmentWriter,
  type TermList,
} from './keptIndex';
import { HeadTermsKeeper } from './headTerms';
import { type QuestionIndexes, type Ranked, score, ScoringRoom, summaries } from './questionScore';

/** Calls a question reads at a time for their indexes: only that few are ever held whole. */
const INDEX_BATCH = 16;
/**
 * Calls the upkeep reads at a time, at most, and about how many bytes of their files: the next batch is
 * read while one is indexed, so only two batches are ever held whole.
 */
const UPKEEP_BATCH = 256;
const UPKEEP_BATCH_BYTES = 2 * 1024 * 1024;
/** About how many bytes of term lists a segment holds before the next one is begun. */
export const SEGMENT_BYTES = 16 * 1024 * 1024;
/**
 * The first segment holds this share of `SEGMENT_BYTES`, and each next one as much as all kept before it
 * (up to `SEGMENT_BYTES`): a start stopped while the index is made keeps, beyond that first share, at least
 * about half of what it indexed, in a few segments however large the library. With full segments only, a
 * stop in the first 16 MiB (tens of thousands of short calls, a minute and more of work) kept nothing.
 */
const FIRST_SEGMENT_SHARE = 1 / 16;
/** A segment whose calls changed since, this share of them or more, is written again without their old versions. */
const STALE_SHARE = 0.25;
/** How long after the list last changed the kept index is brought up to it (deleted calls taken out). */
export const KEEP_UP_DELAY_MS = 60_000;
/**
 * The upkeep's passes over every listed call look at the time once every this many: each call is a
 * moment's work, but 100,000 of them in one go held the page up for a quarter of a second.
 */
const SLICE_CHECK = 256;
/** How long a question may spend indexing calls the kept index does not hold yet. */
export const QUESTION_BUDGET_MS = 300;
/** A question that finds calls changed since they were indexed scores again, this many times at most. */
const SCORINGS = 3;

export interface IndexedSearchDeps {
  /** The given calls whole, in their order (calls that cannot be read left out), each file read run through `pace`. */
  records: (heads: readonly CallHead[], pace?: Paced) => Promise<CallRecord[]>;
  /** Where the index is kept between starts. */
  store?: IndexStore;
  /** How long a question may index calls the kept index lacks (with a store; without one every call is indexed). */
  questionBudgetMs?: number;
  /** About how many bytes of term lists a kept segment holds. */
  segmentBytes?: number;
  /** How many calls the upkeep reads at a time, at most. */
  upkeepBatch?: number;
}

export interface IndexStore {
  files: IndexCacheFiles;
  /** Every listed call. */
  heads: () => readonly CallHead[];
  /** The stamp of the "call.json" a listed head was read from, when it vouches for the file's contents. */
  stampOf: (head: CallHead) => FileStatEntry | undefined;
  /** Whether the list holds every call: it does not while a first start reads the call files. */
  listComplete?: () => boolean;
  /** Tells of changes of the list. */
  subscribe?: (listener: () => void) => () => void;
}

/** How long a question may spend indexing calls itself, counted from when it begins to, over its scorings. */
interface IndexingBudget {
  ms: number;
  deadline?: number;
}

/** How many of the calls a question was about were searched. */
export interface SearchCoverage {
  searched: number;
  total: number;
}

export interface IndexedAnswer {
  results: SearchResult[];
  coverage: SearchCoverage;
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

/**
 * The calls in batches for the upkeep, in their order: at most `most` calls and about
 * `UPKEEP_BATCH_BYTES` of files each (a larger file is a batch of its own); calls without a stamp left out.
 */
async function upkeepBatches(
  heads: readonly CallHead[],
  most: number,
  size: (head: CallHead) => number,
  slice: () => Promise<void>,
): Promise<CallHead[][]> {
  const batches: CallHead[][] = [];
  let batch: CallHead[] = [];
  let bytes = 0;
  for (const [at, head] of heads.entries()) {
    if (at % SLICE_CHECK === SLICE_CHECK - 1) await slice();
    const each = size(head);
    if (batch.length > 0 && (batch.length === most || bytes + each > UPKEEP_BATCH_BYTES)) {
      batches.push(batch);
      batch = [];
      bytes = 0;
    }
    batch.push(head);
    bytes += each;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

/** The index of a call that could not be read: no chunks. */
const UNREADABLE: CallIndex = {
  tables: callTables({ summary: false, lengths: [], termCounts: [] }),
  terms: new Uint32Array(0),
  at: new Uint32Array(1),
  counts: new Uint32Array(0),
  bytes: new Uint8Array(0),
  prints: { digest: -1, lines: -1 },
};

/** A call's place in `GatheredIndexes.where` when it is not indexed; its own index's is `OWN` less its number. */
const MISSING = -1;
const OWN = -2;

/** What a question gathered of its calls' indexes, before they are put in its arrays. */
interface GatheredIndexes {
  heads: readonly CallHead[];
  /** The question's distinct terms. */
  terms: string[];
  /** Per call: its segment's number among `segments`, `MISSING`, or `OWN` less its number among `own`. */
  where: Int32Array;
  /** Per call in a segment, its slot there. */
  slots: Uint32Array;
  segments: SearchedSegment[];
  /** Per segment, its lists of the terms; nothing for one that did not read back whole. */
  lists: (TermList[] | undefined)[];
  own: CallIndex[];
}

/** Where a question's calls' pairs of one term are. */
interface CallPostings {
  at: Uint32Array;
  counts: Uint32Array;
}

/** Terms whose arrays the room keeps: a question of more makes the others anew. */
const ROOM_TERMS = 8;

/**
 * The arrays a question's calls are put in, kept from question to question: at 100,000 calls a question made
 * megabytes of them anew, which it left to the collector.
 */
class IndexRoom {
  sources = new Uint32Array(0);
  places = new Uint32Array(0);
  private kept: CallPostings[] = [];

  /** Room for `calls` calls. */
  fit(calls: number): void {
    if (this.sources.length >= calls) return;
    this.sources = new Uint32Array(calls);
    this.places = new Uint32Array(calls);
    this.kept = [];
  }

  /** The arrays of the question's term `t`. */
  postings(t: number): CallPostings {
    const kept = this.kept[t];
    if (kept) return kept;
    const made = { at: new Uint32Array(this.sources.length), counts: new Uint32Array(this.sources.length) };
    if (t < ROOM_TERMS) this.kept[t] = made;
    return made;
  }
}

export class CallSearchIndex {
  /** Calls indexed in memory (the kept index lacks them, or holds another version), while their heads are listed. */
  private readonly indexes = new WeakMap<CallHead, CallIndex>();
  private readonly ids = new TermIds();
  /** What a question needs of each call's title and attendees, worked out once per head. */
  private readonly headTerms = new HeadTermsKeeper(this.ids);
  /** The arrays a question is gathered and scored in, kept for the next. */
  private readonly room = new IndexRoom();
  private readonly scoring = new ScoringRoom();
  private kept: Promise<KeptIndex> | undefined;
  /** Settles once the kept index's files have all been asked for (or it is read). */
  private keptAsked: Promise<void> = Promise.resolve();
  /** Segments found not to read back whole, to be written again. */
  private readonly broken = new Set<SearchedSegment>();
  /**
   * The upkeep's file reads, paced for the user's keys: a read's answer (a long call's file brought into the
   * page and parsed) that lands before a key's frame is drawn holds that frame up.
   */
  private readonly readPace = pacedForInput();
  /** The segment being made: its calls are in no kept segment yet, and no longer indexed in memory. */
  private writer: SegmentWriter | undefined;
  private working: Promise<void> | undefined;
  private workAgain = false;
  /** Set when an upkeep ended with the kept index up to the list, until the list changes again. */
  private current = false;
  /** Set when the kept index could not be written: this run indexes in memory only. */
  private cannotKeep = false;
  private questions = 0;
  private questionsDone: (() => void)[] = [];
  private keepUpTimer: ReturnType<typeof setTimeout> | undefined;
  private unsubscribe: (() => void) | undefined;

  constructor(private readonly deps: IndexedSearchDeps) {}

  /**
   * Reads the kept index and brings it up to the listed calls (indexing those it lacks, taking out those
   * deleted); from then on it is kept up a minute after each change of the list. Resolves when done.
   */
  prepare(): Promise<void> {
    const store = this.deps.store;
    if (store?.subscribe && !this.unsubscribe) {
      let listed = store.heads();
      this.unsubscribe = store.subscribe(() => {
        if (store.heads() === listed) return;
        listed = store.heads();
        this.keepUpLater();
      });
    }
    return this.work();
  }

  /** Whether the kept index holds every listed call as its file is, with nothing of deleted calls left in it. */
  get upToDate(): boolean {
    return this.current && !this.working;
  }

  /** Stops keeping the index up (for a page going away). */
  dispose(): void {
    this.unsubscribe?.();
    this.unsubscribe = undefined;
    if (this.keepUpTimer !== undefined) clearTimeout(this.keepUpTimer);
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
    return (await this.answer(heads, query, { now, firstWeekday, maxChunks, maxChars })).results;
  }

  /**
   * The best chunks for a question among the calls, and how many of them were searched: every call the
   * kept index holds or one was indexed for, of the calls in the question's scope and `unlisted` more
   * (calls not listed yet, which could not be searched).
   */
  async answer(
    heads: readonly CallHead[],
    query: string,
    options: { now?: Date; firstWeekday?: number; maxChunks?: number; maxChars?: number; unlisted?: number } = {},
  ): Promise<IndexedAnswer> {
    const { now = new Date(), firstWeekday = 1, maxChunks = MAX_RESULT_CHUNKS, maxChars = MAX_RESULT_CHARS } = options;
    this.questions += 1;
    try {
      const range = dateRange(query, now, firstWeekday);
      const scope = range ? heads.filter((call) => call.startedAt >= range.start && call.startedAt < range.end) : heads;
      const total = scope.length + (options.unlisted ?? 0);
      if (scope.length === 0) return { results: [], coverage: { searched: 0, total } };
      let terms = searchTerms(query);
      if (range) terms = terms.filter((term) => !dateWords.has(term));
      // The kept index is fetched while the heads' terms are worked out: a first question right after a
      // start does both. Its files are asked for first (its list read), so that they come meanwhile rather
      // than being asked for only once the terms, a second's work at 100,000 calls, let go of the page.
      const keptRead = this.deps.store && !this.cannotKeep ? this.keptIndex() : undefined;
      keptRead?.catch(() => undefined);
      if (keptRead) await this.keptAsked;
      const { named, of: termsOf } = this.headTerms.forQuestion(query, terms, scope);
      const budget: IndexingBudget = {
        ms: this.deps.store ? (this.deps.questionBudgetMs ?? QUESTION_BUDGET_MS) : Infinity,
      };
      for (let scoring = 1; ; scoring += 1) {
        // A call that could not be read has no chunks, as its record would have none to search.
        const gathered = await this.indexesOf(scope, terms, budget);
        // From here to the texts' reading nothing is awaited: the arrays the question is scored in are kept
        // for the next one.
        const { indexes, prints } = this.questionIndexes(gathered);
        const termIds = Int32Array.from(indexes.terms, (term) => this.ids.find(term) ?? -1);
        const scored = terms.length > 0 ? score(indexes, named, now, termsOf, termIds, this.scoring) : undefined;
        const bySummary = (scored?.count ?? 0) === 0 && (range !== undefined || terms.length === 0 || named.size > 0);
        const ranked: Iterable<Ranked> = bySummary ? summaries(indexes, named) : (scored ?? []);
        const kept = withinBudget(ranked, maxChunks, maxChars, (result) => result.length);
        const printsOf = new Map(kept.map((result) => [result.head, prints(result.call)]));
        const texts = await this.withTexts(kept, printsOf, scoring === SCORINGS);
        if (texts) return { results: texts, coverage: { searched: indexes.heads.length, total } };
      }
    } finally {
      this.questions -= 1;
      if (this.questions === 0) for (const resume of this.questionsDone.splice(0)) resume();
    }
  }

  /**
   * Where the indexes of the calls for a question of these terms are: in memory, else in the kept index
   * where it holds the call as its file is, else made from the call read whole while time allows.
   */
  private async indexesOf(
    heads: readonly CallHead[],
    terms: readonly string[],
    budget: IndexingBudget,
  ): Promise<GatheredIndexes> {
    const distinct = [...new Set(terms)];
    const store = this.deps.store;
    const kept = store && !this.cannotKeep ? await this.keptIndex() : undefined;
    const writer = this.writer;
    const pending = writer?.pending();
    // Per call (by its place in `heads`): the segment and slot that hold it, or its own index; numbers and
    // a few arrays rather than an entry apiece, as a question looks at every call.
    const where = new Int32Array(heads.length);
    const slots = new Uint32Array(heads.length);
    const own: CallIndex[] = [];
    const segments: SearchedSegment[] = [];
    const segmentAt = new Map<SearchedSegment, number>();
    const inSegment = (i: number, segment: SearchedSegment, slot: number): void => {
      let at = segmentAt.get(segment);
      if (at === undefined) {
        segmentAt.set(segment, (at = segments.length));
        segments.push(segment);
      }
      where[i] = at;
      slots[i] = slot;
    };
    for (let i = 0; i < heads.length; i += 1) {
      const head = heads[i] as CallHead;
      const index = this.indexes.get(head);
      if (index) {
        where[i] = OWN - own.length;
        own.push(index);
        continue;
      }
      const stamp = store?.stampOf(head);
      const place = kept?.find(head.id, stamp);
      if (place && !this.broken.has(place.segment)) {
        inSegment(i, place.segment, place.slot);
        continue;
      }
      const slot = place || !pending ? undefined : writer?.find(head.id, stamp);
      if (pending && slot !== undefined && slot < pending.size) inSegment(i, pending, slot);
      else where[i] = MISSING;
    }
    // The kept lists of the question's terms, every segment's side by side (an index is kept in several,
    // the first ones small); a segment that does not read back whole leaves its calls to be indexed here,
    // and is written again.
    const read = await Promise.all(segments.map((segment) => Promise.all(distinct.map((term) => segment.list(term)))));
    const whole = read.map((termLists) => termLists.every((list): list is TermList => list !== undefined));
    segments.forEach((segment, at) => {
      if (whole[at] || segment === pending) return;
      this.broken.add(segment);
      this.keepUpLater();
    });
    const toIndex: number[] = [];
    for (let i = 0; i < heads.length; i += 1) {
      const at = where[i] as number;
      if (at !== MISSING && (at < 0 || whole[at])) continue;
      where[i] = MISSING;
      toIndex.push(i);
    }

    // Newest first, a few at a time, so that only those few are ever held whole. The budget counts from
    // here: reading the kept index and working out the heads' terms take a while after a start, and the few
    // calls changed since they were indexed are still to be read and searched.
    const deadline = (budget.deadline ??= performance.now() + budget.ms);
    for (let from = 0; from < toIndex.length && performance.now() < deadline; from += INDEX_BATCH) {
      const batch = toIndex.slice(from, from + INDEX_BATCH);
      const made = await this.indexed(batch.map((i) => heads[i] as CallHead));
      for (const i of batch) {
        const index = made.get(heads[i] as CallHead);
        if (!index) continue;
        where[i] = OWN - own.length;
        own.push(index);
      }
    }
    const lists = read.map((termLists, at) => (whole[at] ? (termLists as TermList[]) : undefined));
    return { heads, terms: distinct, where, slots, segments, lists, own };
  }

  /**
   * The question's indexes from what was gathered, in arrays kept from question to question (`room`): to be
   * used before the question next awaits anything, as another question may then fill them again.
   */
  private questionIndexes(gathered: GatheredIndexes): {
    indexes: QuestionIndexes;
    prints: (call: number) => CallPrints;
  } {
    const { heads, terms, where, slots, segments, lists, own } = gathered;
    const termIds = terms.map((term) => this.ids.find(term));
    // The sources: the segments read whole, then the calls' own indexes.
    const sourceOf = new Int32Array(segments.length);
    const tables: ChunkTables[] = [];
    const arrays: Uint8Array[][] = terms.map(() => []);
    segments.forEach((segment, at) => {
      const termLists = lists[at];
      sourceOf[at] = termLists ? tables.length : -1;
      if (!termLists) return;
      tables.push(segment.tables);
      termLists.forEach((list, t) => arrays[t]?.push(list.bytes));
    });
    const ownFrom = tables.length;
    for (const index of own) {
      tables.push(index.tables);
      for (const termArrays of arrays) termArrays.push(index.bytes);
    }
    const room = this.room;
    room.fit(heads.length);
    const { sources, places } = room;
    const termPostings = terms.map((_, t) => room.postings(t));
    let searched: CallHead[] | undefined;
    let call = 0;
    for (let i = 0; i < heads.length; i += 1) {
      const at = where[i] as number;
      const source = at >= 0 ? (sourceOf[at] as number) : at === MISSING ? -1 : ownFrom + OWN - at;
      if (source < 0) {
        // Not every call is searched: the searched ones are listed apart.
        searched ??= heads.slice(0, i);
        continue;
      }
      searched?.push(heads[i] as CallHead);
      sources[call] = source;
      if (at >= 0) {
        const slot = slots[i] as number;
        const termLists = lists[at] as TermList[];
        places[call] = slot;
        for (let t = 0; t < terms.length; t += 1) {
          const list = termLists[t] as TermList;
          const postings = termPostings[t] as CallPostings;
          postings.at[call] = list.at[slot] as number;
          postings.counts[call] = list.counts[slot] as number;
        }
      } else {
        const index = own[OWN - at] as CallIndex;
        places[call] = 0;
        for (let t = 0; t < terms.length; t += 1) {
          const found = termAt(index, termIds[t]);
          const postings = termPostings[t] as CallPostings;
          postings.at[call] = found < 0 ? 0 : (index.at[found] as number);
          postings.counts[call] = found < 0 ? 0 : (index.counts[found] as number);
        }
      }
      call += 1;
    }
    const indexes: QuestionIndexes = {
      heads: searched ?? heads,
      sources,
      tables,
      places,
      terms,
      postings: termPostings.map((postings, t) => ({ arrays: arrays[t] as Uint8Array[], ...postings })),
    };
    const prints = (at: number): CallPrints => {
      const source = sources[at] as number;
      if (source >= ownFrom) return (own[source - ownFrom] as CallIndex).prints;
      const segment = segments[sourceOf.indexOf(source)] as SearchedSegment;
      return segment.prints[places[at] as number] as CallPrints;
    };
    return { indexes, prints };
  }

  /** The calls read and indexed, each kept in memory while its head is listed; an unreadable one has no chunks. */
  private async indexed(heads: readonly CallHead[]): Promise<Map<CallHead, CallIndex>> {
    const out = new Map<CallHead, CallIndex>();
    const byId = new Map(heads.map((head) => [head.id, head]));
    for (const record of await this.deps.records(heads)) {
      const head = byId.get(record.id);
      if (head) out.set(head, indexCall(record, this.ids));
    }
    for (const head of heads) {
      const index = out.get(head) ?? UNREADABLE;
      out.set(head, index);
      this.indexes.set(head, index);
    }
    return out;
  }

  /**
   * The kept chunks with their texts, from the version of each call that was scored: a summary's is the
   * call's digest, a transcript's is read from the call. Nothing when a call turns out changed since it
   * was indexed: it is indexed again from the call as read, for the question to be scored again. On the
   * last scoring, the chunks of such calls are left out instead.
   */
  private async withTexts(
    kept: Ranked[],
    prints: Map<CallHead, CallPrints>,
    last: boolean,
  ): Promise<SearchResult[] | undefined> {
    const toRead = new Set<CallHead>();
    for (const { head, chunk } of kept) {
      const scored = prints.get(head);
      if (chunk.kind === 'transcript' || scored?.digest !== digestPrint(head)) toRead.add(head);
    }
    const records = new Map<CallHead, CallRecord>();
    const byId = new Map([...toRead].map((head) => [head.id, head]));
    for (const record of await this.deps.records([...toRead])) {
      const head = byId.get(record.id);
      if (head) records.set(head, record);
    }
    const changed: CallHead[] = [];
    for (const head of toRead) {
      const record = records.get(head);
      const scored = prints.get(head) as CallPrints;
      const now = record ? callPrints(record) : undefined;
      if (now?.digest === scored.digest && now.lines === scored.lines) continue;
      changed.push(head);
      records.delete(head);
      this.indexes.set(head, record ? indexCall(record, this.ids) : UNREADABLE);
    }
    if (changed.length > 0 && !last) return undefined;
    const chunks = new Map<CallHead, ReturnType<typeof chunkCall>>();
    for (const [head, record] of records) chunks.set(head, chunkCall(record));
    const gone = new Set(changed);
    return kept.flatMap(({ chunk, score, head, at }) => {
      if (gone.has(head)) return [];
      const read = chunks.get(head)?.[at];
      if (chunk.kind === 'summary') return [{ chunk: { ...chunk, text: read?.text ?? callDigest(head) }, score }];
      return [{ chunk: { ...chunk, offset: read?.offset ?? 0, text: read?.text ?? '' }, score }];
    });
  }

  private keptIndex(): Promise<KeptIndex> {
    const store = this.deps.store as IndexStore;
    if (!this.kept) {
      let asked = (): void => {};
      this.keptAsked = new Promise<void>((resolve) => (asked = resolve));
      this.kept = KeptIndex.read(store.files, store.heads().length, asked);
      void this.kept.then(asked, asked);
    }
    return this.kept;
  }

  /** Brings the kept index up to the list a while after it changed (once for changes one after another). */
  private keepUpLater(): void {
    if (!this.deps.store || this.cannotKeep) return;
    this.current = false;
    if (this.keepUpTimer !== undefined) return;
    this.keepUpTimer = setTimeout(() => {
      this.keepUpTimer = undefined;
      void this.work();
    }, KEEP_UP_DELAY_MS);
  }

  /** Runs the kept index's upkeep, or once more after the one running. */
  private work(): Promise<void> {
    if (!this.deps.store || this.cannotKeep) return Promise.resolve();
    if (this.working) {
      this.workAgain = true;
      return this.working;
    }
    const run = async (): Promise<void> => {
      await this.learnHeads();
      do {
        this.workAgain = false;
        this.current = false;
        await this.keepUp();
      } while (this.workAgain && !this.cannotKeep);
      this.current = !this.cannotKeep;
    };
    this.working = run()
      .catch(() => {
        this.cannotKeep = true;
      })
      .finally(() => {
        this.working = undefined;
      });
    return this.working;
  }

  /**
   * Works out what a question needs of each listed head (its title and attendee terms) ahead, in slices, so
   * that the first question need not: at 100,000 calls that took a second of it.
   */
  private async learnHeads(): Promise<void> {
    const slice = workSlices();
    for (const head of (this.deps.store as IndexStore).heads()) {
      this.headTerms.of(head);
      await slice();
    }
  }

  /** Resolves once no question is being answered: the upkeep (and quick find's learning) gives way to questions. */
  async questionsAnswered(): Promise<void> {
    while (this.questions > 0) await new Promise<void>((resume) => this.questionsDone.push(resume));
  }

  /**
   * Writes again the segments that hold deleted calls (once the list is whole), many changed ones or that do
   * not read back whole, and indexes the listed calls the kept index lacks into new segments.
   */
  private async keepUp(): Promise<void> {
    const store = this.deps.store as IndexStore;
    const kept = await this.keptIndex();
    await kept.emptyFiles();
    const slice = workSlices();
    // Each pass over the calls gives way now and then (`SLICE_CHECK`), to the list's changes too: what a
    // pass has seen stays as seen, and a change since brings another upkeep (`keepUpLater`).
    const sliced = async <T>(items: readonly T[], each: (item: T, at: number) => void): Promise<void> => {
      for (let at = 0; at < items.length; at += 1) {
        if (at % SLICE_CHECK === SLICE_CHECK - 1) await slice();
        each(items[at] as T, at);
      }
    };
    const complete = store.listComplete?.() ?? true;
    const listed = new Map<string, CallHead>();
    await sliced(store.heads(), (head) => listed.set(head.id, head));
    const live = (segment: Segment, slot: number): boolean => {
      const id = segment.ids[slot] as string;
      const head = listed.get(id);
      const latest = kept.latest(id);
      if (latest?.segment !== segment || latest.slot !== slot) return false;
      // While the list is still being read, a call not listed yet is not taken for deleted.
      if (!head) return !complete;
      return sameStamp(segment.stamps[slot] as FileStatEntry, store.stampOf(head));
    };
    for (const segment of [...kept.segments]) {
      let deleted = false;
      const slots: number[] = [];
      await sliced(segment.ids, (id, slot) => {
        if (live(segment, slot)) slots.push(slot);
        else if (complete && !listed.has(id)) deleted = true;
      });
      const stale = segment.size - slots.length;
      if (!deleted && stale < STALE_SHARE * segment.size && !this.broken.has(segment)) continue;
      // A segment that does not read back whole cannot be carried: its calls are indexed afresh below.
      const carried = this.broken.has(segment) ? [] : slots;
      await this.questionsAnswered();
      if (await this.writeSegments(kept, [{ segment, slots: carried }], [])) this.broken.delete(segment);
      else this.markBroken(segment);
    }
    // The listed calls the kept index lacks, newest first (as listed), with the last segment when it is small
    // (a quarter of a segment): rather than one more small segment.
    const fresh: CallHead[] = [];
    await sliced([...listed.values()], (head) => {
      const stamp = store.stampOf(head);
      if (stamp !== undefined && !kept.find(head.id, stamp)) fresh.push(head);
    });
    if (fresh.length === 0) return;
    const last = kept.segments[kept.segments.length - 1];
    const tailSlots: number[] = [];
    const tailed = last && last.bytes < (this.deps.segmentBytes ?? SEGMENT_BYTES) / 4 && !this.broken.has(last);
    if (tailed) {
      await sliced(last.ids, (_, slot) => {
        if (live(last, slot)) tailSlots.push(slot);
      });
    }
    const tail = tailed ? [{ segment: last, slots: tailSlots }] : [];
    if (!(await this.writeSegments(kept, tail, fresh)) && last) this.markBroken(last);
  }

  /** A segment that does not read back whole: its calls are indexed again at the next upkeep. */
  private markBroken(segment: Segment): void {
    this.broken.add(segment);
    this.workAgain = true;
  }

  /**
   * Writes the carried calls of the given segments and the fresh calls, indexed a batch at a time, into new
   * segments of about `SEGMENT_BYTES`, each put in place as soon as it is written; the given segments are
   * replaced with the first. Answers whether everything carried read back whole.
   */
  private async writeSegments(
    kept: KeptIndex,
    carry: readonly { segment: Segment; slots: readonly number[] }[],
    fresh: readonly CallHead[],
  ): Promise<boolean> {
    const store = this.deps.store as IndexStore;
    const slice = workSlices();
    let writer = (this.writer = new SegmentWriter(this.ids));
    let replaced = carry.map(({ segment }) => segment);
    const most = this.deps.segmentBytes ?? SEGMENT_BYTES;
    // The term lists kept in the segments that stay: the next segment is written once it holds as much.
    let keptBytes = kept.segments.reduce((sum, segment) => sum + (replaced.includes(segment) ? 0 : segment.bytes), 0);
    const full = () => writer.bytes >= Math.min(most, Math.max(most * FIRST_SEGMENT_SHARE, keptBytes));
    for (const { segment, slots } of carry) {
      const each = segment.size > 0 ? segment.bytes / segment.size : 0;
      for (const [at, slot] of slots.entries()) {
        if (at % SLICE_CHECK === SLICE_CHECK - 1) await slice();
        writer.carry(segment, slot, each);
      }
    }
    const flush = async (): Promise<boolean> => {
      if (writer.size === 0 && replaced.length === 0) return true;
      const number = kept.freeNumbers(1)[0] as number;
      const generation = Date.now() * 1000 + Math.floor(Math.random() * 1000);
      if (writer.size > 0) await kept.writing(number);
      const made = writer.size === 0 ? undefined : await writer.write(store.files, number, generation, giveWay);
      if (writer.size > 0 && !made) {
        kept.abandon(number);
        return false;
      }
      await kept.replace(made ? [kept.segment(made)] : [], replaced, giveWay);
      keptBytes += made?.bytes ?? 0;
      replaced = [];
      writer = this.writer = new SegmentWriter(this.ids);
      return true;
    };
    try {
      const batches = await upkeepBatches(
        fresh,
        this.deps.upkeepBatch ?? UPKEEP_BATCH,
        (head) => store.stampOf(head)?.size ?? 0,
        slice,
      );
      let reading = this.readForUpkeep(batches[0]);
      for (let b = 0; b < batches.length; b += 1) {
        await this.questionsAnswered();
        const batch = batches[b] as CallHead[];
        const read = await (reading as Promise<Map<CallHead, CallIndex>>);
        // The next batch is read while this one is indexed.
        reading = this.readForUpkeep(batches[b + 1]);
        for (const head of batch) {
          const index = read.get(head) ?? this.indexes.get(head);
          const stamp = store.stampOf(head);
          // A call changed or gone meanwhile is left for the next upkeep.
          if (!index || index === UNREADABLE || !stamp) continue;
          writer.add({ id: head.id, stamp, index });
          // The segment being made holds it now.
          this.indexes.delete(head);
          await slice();
        }
        read.clear();
        if (full() && !(await flush())) return false;
      }
      return await flush();
    } finally {
      this.writer = undefined;
    }
  }

  /**
   * The batch's calls read and indexed, but for those a question indexed already: none is kept in memory
   * but a call that could not be read, as having no chunks. A failure is told when it is awaited.
   */
  private readForUpkeep(batch: readonly CallHead[] | undefined): Promise<Map<CallHead, CallIndex>> | undefined {
    if (!batch) return undefined;
    const reading = this.readAndIndex(batch);
    reading.catch(() => undefined);
    return reading;
  }

  private async readAndIndex(batch: readonly CallHead[]): Promise<Map<CallHead, CallIndex>> {
    const toRead = batch.filter((head) => {
      const index = this.indexes.get(head);
      return !index || index === UNREADABLE;
    });
    const out = new Map<CallHead, CallIndex>();
    if (toRead.length === 0) return out;
    const byId = new Map(toRead.map((head) => [head.id, head]));
    // A batch of long calls takes the page a good while to index: it gives way between calls.
    const slice = workSlices();
    for (const record of await this.deps.records(toRead, this.readPace)) {
      // Given way to before each call, the first too: the answer may come while a key waits for its frame,
      // which a long call's index would hold up by its length.
      await slice();
      const head = byId.get(record.id);
      if (head) out.set(head, indexCall(record, this.ids));
    }
    for (const head of toRead) if (!out.has(head)) this.indexes.set(head, UNREADABLE);
    return out;
  }
}
