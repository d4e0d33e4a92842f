// The calls' search index as kept in the program's cache folder, so that a question reads the lists of
// the few terms it asks about instead of every transcript. It is kept in segments of a few thousand calls
// each (the first ones smaller, each as large as those before it together), written one at a time as the
// index is made: a start that was stopped while the index was being made keeps every segment written
// before, at least about half of what it had indexed, and only the rest is made again. A segment is written afresh
// (and its old files emptied) when calls it holds were deleted, so that a deleted call's words do not
// stay in the cache folder.
//
// The list file names the segments. Each segment has a file of its calls (id, the stamp of the "call.json"
// it was made from, what its chunks were made from, and the chunk tables) and its term lists spread over
// shard files by a hash of the term. Every segment file carries the segment's generation: files of
// different generations are never mixed, and a segment that does not read back whole counts as missing
// (its calls are indexed again from their files). Every file ends in a check of all it holds, so that a
// changed bit is found rather than answered from.
//
// Only the files of the segments a list names are kept: a number being written is listed before its files
// are, and where the list was lost or names segments that are gone, the numbers a library of this size
// could use are looked at, and the files found there emptied. What a list names is looked at only up to
// that bound, and only files found to hold something are emptied, so a tampered list costs little.
//
// A file is a line of JSON (what it holds), then one line of packed numbers per table or term list: the
// JSON parser never walks the packed lines, and a shard's lists are read out only when asked for.
import type { FileStatEntry } from '../../foundation/records';
import { sameStamp } from '../../foundation/fileStamps';
import { textHash } from '../../foundation/textHash';
import { CALLS_A_TURN, type ChunkTables, packTables, unpackTables } from './chunkTables';
import type { CallIndex, CallPrints, TermIds } from './callTermIndex';
import { base64Lines, PackedReader, PackedWriter, type TermList, unpackList } from './packedList';

export type { TermList } from './packedList';

export const INDEX_FILE = 'search-calls.json';
export const SHARD_COUNT = 256;
const VERSION = 4;

export const segmentCallsFile = (segment: number): string => `search-${segment}-calls.json`;
export const segmentShardFile = (segment: number, shard: number): string =>
  `search-${segment}-${shard.toString(16).padStart(2, '0')}.json`;

export interface IndexCacheFiles {
  readCache(name: string): Promise<string | undefined>;
  writeCache(name: string, text: string): Promise<void>;
}

/** The shard that keeps a term's list. */
export function shardOf(term: string): number {
  return textHash(term) % SHARD_COUNT;
}

/**
 * Segment numbers a list may name in a library of `calls` listed calls. A segment holds thousands of calls,
 * and numbers are taken lowest first, so a library uses far fewer; past this a list names work that no
 * library of this size needs.
 */
export const mostSegments = (calls: number): number => 64 + Math.ceil(calls / 256);

/** The file's text with its check after it, on a line of its own. */
const CHECK = '\n#';
export const checked = (text: string): string => `${text}${CHECK}${textHash(text).toString(36)}`;

/** What a file holds, read: its text when its check holds, and whether anything is there at all. */
async function readChecked(files: IndexCacheFiles, name: string): Promise<{ text?: string; held: boolean }> {
  let stored: string | undefined;
  try {
    stored = await files.readCache(name);
  } catch {
    // A file that cannot be read holds something (a damaged packed file).
    return { held: true };
  }
  if (stored === undefined || stored === '') return { held: false };
  const at = stored.lastIndexOf(CHECK);
  if (at < 0 || stored.slice(at + CHECK.length) !== textHash(stored, 0, at).toString(36)) return { held: true };
  return { text: stored.slice(0, at), held: true };
}

const isCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** A file's JSON line, and where each of its `lines` packed lines starts and ends; nothing unless whole. */
function readLines(
  text: string | undefined,
  generation: number,
  lines: (head: Record<string, unknown>) => number | undefined,
): { head: Record<string, unknown>; bounds: Uint32Array } | undefined {
  if (text === undefined) return undefined;
  let end = text.indexOf('\n');
  if (end < 0) return undefined;
  const head = parseJson(text.slice(0, end));
  if (typeof head !== 'object' || head === null) return undefined;
  const fields = head as Record<string, unknown>;
  const count = lines(fields);
  if (fields.version !== VERSION || fields.generation !== generation || count === undefined) return undefined;
  const bounds = new Uint32Array(count * 2);
  for (let line = 0; line < count; line += 1) {
    const start = end + 1;
    end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    // Every line there is, and no other.
    if (start > text.length || (line === count - 1) !== (end === text.length)) return undefined;
    bounds[line * 2] = start;
    bounds[line * 2 + 1] = end;
  }
  if (count === 0 && end !== text.length - 1) return undefined;
  return { head: fields, bounds };
}

/** A segment as the list file names it. */
interface SegmentName {
  /** The number in its files' names. */
  number: number;
  generation: number;
}

/** A shard as read: where each term's list is in its text. */
interface Shard {
  text: string;
  bounds: Uint32Array;
  lines: Map<string, number>;
}

/** Shard texts kept between questions at most, in characters: a question reads a shard per term and segment. */
const KEPT_SHARD_CHARS = 16 * 1024 * 1024;

/** The shards read lately, the least recently used dropped first. */
class ShardCache {
  private readonly shards = new Map<string, Promise<Shard | undefined>>();
  private readonly sizes = new Map<string, number>();
  private chars = 0;

  get(key: string, read: () => Promise<Shard | undefined>): Promise<Shard | undefined> {
    let shard = this.shards.get(key);
    if (shard) {
      // Used again: to the end of the order.
      this.shards.delete(key);
      this.shards.set(key, shard);
      return shard;
    }
    shard = read();
    this.shards.set(key, shard);
    void shard.then((read) => {
      if (this.shards.get(key) !== shard) return;
      const size = read?.text.length ?? 0;
      this.sizes.set(key, size);
      this.chars += size;
      for (const [oldest] of this.shards) {
        if (this.chars <= KEPT_SHARD_CHARS || oldest === key) break;
        this.drop(oldest);
      }
    });
    return shard;
  }

  drop(key: string): void {
    this.shards.delete(key);
    this.chars -= this.sizes.get(key) ?? 0;
    this.sizes.delete(key);
  }
}

/** A segment's calls as kept: by slot, their ids, stamps and prints, and their chunk tables. */
export class Segment {
  private empty: TermList | undefined;

  constructor(
    private readonly files: IndexCacheFiles,
    private readonly shardCache: ShardCache,
    readonly number: number,
    readonly generation: number,
    readonly ids: readonly string[],
    readonly stamps: readonly FileStatEntry[],
    readonly prints: readonly CallPrints[],
    readonly tables: ChunkTables,
    /** About how many bytes its term lists take. */
    readonly bytes: number,
  ) {}

  get size(): number {
    return this.ids.length;
  }

  /** The term's list (empty when no call of the segment holds it), or nothing when it does not read back whole. */
  async list(term: string): Promise<TermList | undefined> {
    const shard = await this.shard(shardOf(term));
    if (!shard) return undefined;
    const line = shard.lines.get(term);
    if (line !== undefined) {
      return unpackList(shard.text, this.tables.first, shard.bounds[line * 2], shard.bounds[line * 2 + 1]);
    }
    this.empty ??= { bytes: new Uint8Array(0), at: new Uint32Array(this.size), counts: new Uint32Array(this.size) };
    return this.empty;
  }

  /** Each term of the shard with its whole list; nothing unless the shard reads back whole. */
  async lists(shard: number): Promise<Map<string, TermList> | undefined> {
    const read = await this.readShard(shard);
    if (!read) return undefined;
    const out = new Map<string, TermList>();
    for (const [term, line] of read.lines) {
      const list = unpackList(read.text, this.tables.first, read.bounds[line * 2], read.bounds[line * 2 + 1]);
      if (!list) return undefined;
      out.set(term, list);
    }
    return out;
  }

  private shard(shard: number): Promise<Shard | undefined> {
    return this.shardCache.get(`${this.number}:${this.generation}:${shard}`, () => this.readShard(shard));
  }

  private async readShard(shard: number): Promise<Shard | undefined> {
    const { text } = await readChecked(this.files, segmentShardFile(this.number, shard));
    const terms = (head: Record<string, unknown>) => (Array.isArray(head.terms) ? head.terms.length : undefined);
    const file = readLines(text, this.generation, terms);
    if (!file || text === undefined) return undefined;
    const lines = new Map<string, number>();
    for (const [line, term] of (file.head.terms as unknown[]).entries()) {
      if (typeof term !== 'string' || lines.has(term)) return undefined;
      lines.set(term, line);
    }
    return { text, bounds: file.bounds, lines };
  }

  /** Reads a segment's calls file; nothing when it does not read back whole. */
  static async read(files: IndexCacheFiles, shardCache: ShardCache, name: SegmentName): Promise<Segment | undefined> {
    const { text } = await readChecked(files, segmentCallsFile(name.number));
    const file = readLines(text, name.generation, () => 1);
    if (!file || text === undefined) return undefined;
    const { calls, chunks, bytes } = file.head;
    if (!Array.isArray(calls) || !isCount(chunks) || !isCount(bytes)) return undefined;
    const ids: string[] = [];
    const stamps: FileStatEntry[] = [];
    const prints: CallPrints[] = [];
    for (const entry of calls as unknown[]) {
      if (!Array.isArray(entry) || entry.length !== 6) return undefined;
      const [id, size, modifiedMs, changedMs, digest, lines] = entry as unknown[];
      if (typeof id !== 'string' || ![size, modifiedMs, digest, lines].every(isCount)) return undefined;
      if (changedMs !== null && !isCount(changedMs)) return undefined;
      ids.push(id);
      const stamp = { size: size as number, modifiedMs: modifiedMs as number };
      stamps.push(changedMs === null ? stamp : { ...stamp, changedMs });
      prints.push({ digest: digest as number, lines: lines as number });
    }
    const tables = unpackTables(text, ids.length, chunks, file.bounds[0], file.bounds[1]);
    if (!tables) return undefined;
    return new Segment(files, shardCache, name.number, name.generation, ids, stamps, prints, tables, bytes);
  }
}

/** Where a call is kept: its segment and its slot there. */
export interface KeptPlace {
  segment: Segment;
  slot: number;
}

/** The index as kept: its segments, oldest first, and each call's latest place among them. */
export class KeptIndex {
  private places = new Map<string, KeptPlace>();
  /** The number whose files are being written, listed before they are: a stop meanwhile leaves them named. */
  private writingNumber: number | undefined;

  private constructor(
    readonly files: IndexCacheFiles,
    private readonly shardCache: ShardCache,
    private segmentList: Segment[],
    /** Numbers of segments whose files are to be emptied: no segment of the list uses them. */
    private emptied: number[],
  ) {
    for (const segment of segmentList) this.place(segment);
  }

  static empty(files: IndexCacheFiles): KeptIndex {
    return new KeptIndex(files, new ShardCache(), [], []);
  }

  /**
   * The kept index for a library of `calls` listed calls; the segments that do not read back whole are left
   * out (their calls are indexed again), and the files of segments no sound list names are to be emptied.
   * `asked` is told once every segment's file has been asked for.
   */
  static async read(files: IndexCacheFiles, calls = 0, asked: () => void = () => {}): Promise<KeptIndex> {
    const shardCache = new ShardCache();
    const most = mostSegments(calls);
    const list = parseJson((await readChecked(files, INDEX_FILE)).text ?? '');
    const { version, segments, emptied, writing } =
      typeof list === 'object' && list !== null ? (list as Record<string, unknown>) : ({} as Record<string, unknown>);
    const sound = version === VERSION && Array.isArray(segments);
    const names: SegmentName[] = [];
    let beyond = false;
    for (const entry of sound ? (segments as unknown[]) : []) {
      const { number, generation } = (entry ?? {}) as Record<string, unknown>;
      if (!isCount(number) || !isCount(generation) || names.some((name) => name.number === number)) continue;
      if (number < most) names.push({ number, generation });
      else beyond = true;
    }
    const reads = Promise.all(names.map((name) => Segment.read(files, shardCache, name)));
    asked();
    const read = await reads;
    const kept = read.filter((segment): segment is Segment => segment !== undefined);
    const keptNumbers = new Set(kept.map((segment) => segment.number));
    // Looked at: the numbers the list names to be emptied, or that it names and do not read back whole (as
    // their number may be taken again); every number a library of this size could use when the list was
    // lost or does not hold together; each emptied only when its files hold something.
    const whole = sound && !beyond && kept.length === names.length;
    const named = [...names.map((name) => name.number), ...(Array.isArray(emptied) ? (emptied as unknown[]) : [])];
    const looked = whole ? named : Array.from({ length: most }, (_, number) => number);
    const candidates = [...new Set(looked)].filter(
      (number): number is number => isCount(number) && number < most && !keptNumbers.has(number),
    );
    const held = await Promise.all(
      candidates.map(async (number) => (await readChecked(files, segmentCallsFile(number))).held),
    );
    const toEmpty = candidates.filter((_, i) => held[i]);
    // A segment whose files were being written: its calls file is written last, so its shards are emptied whatever it holds.
    if (sound && isCount(writing) && writing < most && !keptNumbers.has(writing) && !toEmpty.includes(writing)) {
      toEmpty.push(writing);
    }
    return new KeptIndex(files, shardCache, kept, toEmpty);
  }

  get segments(): readonly Segment[] {
    return this.segmentList;
  }

  /** How many calls it holds as their latest kept version. */
  get size(): number {
    return this.places.size;
  }

  /** Where the call is kept as made from a file of this stamp; nothing when it is not. */
  find(id: string, stamp: FileStatEntry | undefined): KeptPlace | undefined {
    const place = this.places.get(id);
    if (!place || stamp === undefined) return undefined;
    return sameStamp(stamp, place.segment.stamps[place.slot]) ? place : undefined;
  }

  /** The call's latest kept place, whatever its stamp. */
  latest(id: string): KeptPlace | undefined {
    return this.places.get(id);
  }

  /** Lists the number a segment is about to be written under, before any of its files is written. */
  async writing(number: number): Promise<void> {
    this.writingNumber = number;
    await this.writeList();
  }

  /** A segment whose writing was given up: its files are emptied with the others no segment uses. */
  abandon(number: number): void {
    if (this.writingNumber === number) this.writingNumber = undefined;
    if (!this.emptied.includes(number)) this.emptied.push(number);
  }

  /** Numbers that no segment uses, lowest first, as many as asked for. */
  freeNumbers(count: number): number[] {
    const taken = new Set([...this.segmentList.map((segment) => segment.number), ...this.emptied]);
    const out: number[] = [];
    for (let number = 0; out.length < count; number += 1) if (!taken.has(number)) out.push(number);
    return out;
  }

  /**
   * Puts written segments in place of replaced ones, in the list file first, then empties the replaced
   * segments' files: a stop in between leaves their numbers listed as to be emptied. The calls are placed
   * `CALLS_A_TURN` at a time, `breathe` awaited between: a question meanwhile finds a written call not
   * placed yet where it was before (in the writer that made it), or not at all.
   */
  async replace(
    written: readonly Segment[],
    replaced: readonly Segment[],
    breathe: () => Promise<void> = async () => {},
  ): Promise<void> {
    const gone = new Set(replaced);
    const segments = [...this.segmentList.filter((segment) => !gone.has(segment)), ...written];
    if (replaced.length === 0) {
      // Written segments come last and hold the later versions: only their calls move.
      this.segmentList = segments;
      for (const segment of written) await this.placeInTurns(this.places, segment, breathe);
    } else {
      // Placed afresh aside: a replaced segment's calls may be latest in an older one again.
      const places = new Map<string, KeptPlace>();
      for (const segment of segments) await this.placeInTurns(places, segment, breathe);
      this.segmentList = segments;
      this.places = places;
    }
    this.emptied = [...new Set([...this.emptied, ...replaced.map((segment) => segment.number)])];
    this.writingNumber = undefined;
    await this.writeList();
    await this.emptyFiles();
  }

  private async placeInTurns(
    places: Map<string, KeptPlace>,
    segment: Segment,
    breathe: () => Promise<void>,
  ): Promise<void> {
    for (let slot = 0; slot < segment.size; slot += 1) {
      if (slot > 0 && slot % CALLS_A_TURN === 0) await breathe();
      places.set(segment.ids[slot] as string, { segment, slot });
    }
  }

  /** Empties the files of the segments no longer listed, then lists none as to be emptied. */
  async emptyFiles(): Promise<void> {
    if (this.emptied.length === 0) return;
    for (const number of this.emptied) {
      // The calls file last: while it holds something, the segment's files are looked at again.
      for (let shard = 0; shard < SHARD_COUNT; shard += 1)
        await this.files.writeCache(segmentShardFile(number, shard), '');
      await this.files.writeCache(segmentCallsFile(number), '');
    }
    this.emptied = [];
    await this.writeList();
  }

  private async writeList(): Promise<void> {
    const segments = this.segmentList.map(({ number, generation }) => ({ number, generation }));
    const writing = this.writingNumber === undefined ? {} : { writing: this.writingNumber };
    await this.files.writeCache(
      INDEX_FILE,
      checked(JSON.stringify({ version: VERSION, segments, emptied: this.emptied, ...writing })),
    );
  }

  private place(segment: Segment): void {
    // Later segments hold the later versions of a call.
    segment.ids.forEach((id, slot) => this.places.set(id, { segment, slot }));
  }

  /** A written segment for this index, from what its writer made. */
  segment(made: MadeSegment): Segment {
    const { number, generation, ids, stamps, prints, tables, bytes } = made;
    return new Segment(this.files, this.shardCache, number, generation, ids, stamps, prints, tables, bytes);
  }
}

/** A call newly indexed, for a segment. */
export interface FreshCall {
  id: string;
  stamp: FileStatEntry;
  index: CallIndex;
}

/** What a segment writer wrote. */
export interface MadeSegment {
  number: number;
  generation: number;
  ids: string[];
  stamps: FileStatEntry[];
  prints: CallPrints[];
  tables: ChunkTables;
  bytes: number;
}

/** What a question reads of a segment: its chunk tables, what its calls were made from, and term lists. */
export interface SearchedSegment {
  /** How many calls it holds, by slot. */
  readonly size: number;
  readonly tables: ChunkTables;
  readonly prints: readonly CallPrints[];
  /** The term's list by slot (empty when no call holds it), or nothing when it does not read back whole. */
  list(term: string): Promise<TermList | undefined>;
}

/** One shard's term lists as they are gathered: each entry a call's pairs of one term, where they are packed. */
class ShardEntries {
  readonly terms: number[] = [];
  /** Per term number, its place among `terms` plus one (0: not in this shard's lists yet). */
  private placeOf = new Int32Array(1024);
  private readonly sources: Uint8Array[] = [];
  /** Per entry: term place, slot, chunk count, source, and where its pairs are there. */
  private entries = new Int32Array(6 * 1024);
  private count = 0;

  /** Adds a call's pairs of a term, bytes[from … to) of `source` (the last one given, or a new one). */
  add(term: number, slot: number, chunks: number, source: Uint8Array, from: number, to: number): void {
    if (this.placeOf.length <= term) this.placeOf = grownTo(this.placeOf, term + 1);
    let place = (this.placeOf[term] as number) - 1;
    if (place < 0) {
      place = this.terms.length;
      this.terms.push(term);
      this.placeOf[term] = place + 1;
    }
    if (this.sources[this.sources.length - 1] !== source) this.sources.push(source);
    if ((this.count + 1) * 6 > this.entries.length) this.entries = grownTo(this.entries, (this.count + 1) * 6);
    const at = this.count * 6;
    this.entries.set([place, slot, chunks, this.sources.length - 1, from, to], at);
    this.count += 1;
  }

  /** The lists packed, a line each in the order of `terms`, entries of a term in the order added. */
  text(): string {
    const termCount = this.terms.length;
    const entries = this.entries;
    // The entries ordered by term, keeping their order within a term.
    const starts = new Uint32Array(termCount + 1);
    for (let e = 0; e < this.count; e += 1) {
      const place = entries[e * 6] as number;
      starts[place + 1] = (starts[place + 1] as number) + 1;
    }
    for (let t = 0; t < termCount; t += 1) starts[t + 1] = (starts[t + 1] as number) + (starts[t] as number);
    const next = starts.slice(0, termCount);
    const order = new Uint32Array(this.count);
    for (let e = 0; e < this.count; e += 1) {
      const place = entries[e * 6] as number;
      order[next[place] as number] = e;
      next[place] = (next[place] as number) + 1;
    }
    const out = new PackedWriter();
    const ends = new Uint32Array(termCount);
    for (let t = 0; t < termCount; t += 1) {
      let last = 0;
      for (let o = starts[t] as number; o < (starts[t + 1] as number); o += 1) {
        const at = (order[o] as number) * 6;
        const slot = entries[at + 1] as number;
        out.put(slot - last);
        out.put(entries[at + 2] as number);
        out.putRange(
          this.sources[entries[at + 3] as number] as Uint8Array,
          entries[at + 4] as number,
          entries[at + 5] as number,
        );
        last = slot;
      }
      ends[t] = out.size;
    }
    for (const term of this.terms) this.placeOf[term] = 0;
    return base64Lines(out.view(), ends);
  }
}

function grownTo<T extends Int32Array | Uint32Array | Uint8Array>(values: T, size: number): T {
  const out = new (values.constructor as new (length: number) => T)(Math.max(size, values.length * 2));
  out.set(values);
  return out;
}

/** Chunk tables that grow a call at a time. */
class GrowingTables {
  private first = new Uint32Array(1025);
  private summary = new Uint8Array(1024);
  private lengths = new Uint32Array(4096);
  private termCounts = new Uint32Array(4096);
  calls = 0;
  chunks = 0;

  add(summary: boolean, lengths: ArrayLike<number>, termCounts: ArrayLike<number>): void {
    const count = lengths.length;
    if (this.calls + 2 > this.first.length) {
      this.first = grownTo(this.first, this.calls + 2);
      this.summary = grownTo(this.summary, this.calls + 1);
    }
    if (this.chunks + count > this.lengths.length) {
      this.lengths = grownTo(this.lengths, this.chunks + count);
      this.termCounts = grownTo(this.termCounts, this.chunks + count);
    }
    this.summary[this.calls] = summary ? 1 : 0;
    for (let at = 0; at < count; at += 1) {
      this.lengths[this.chunks + at] = lengths[at] as number;
      this.termCounts[this.chunks + at] = termCounts[at] as number;
    }
    this.calls += 1;
    this.chunks += count;
    this.first[this.calls] = this.chunks;
  }

  /** The tables so far, not copied: what later calls add is not in them. */
  view(): ChunkTables {
    return {
      first: this.first.subarray(0, this.calls + 1),
      summary: this.summary.subarray(0, this.calls),
      lengths: this.lengths.subarray(0, this.chunks),
      termCounts: this.termCounts.subarray(0, this.chunks),
    };
  }
}

/** A call carried over from a kept segment. */
interface CarriedCall {
  segment: Segment;
  slot: number;
}

/**
 * Collects calls for one new segment, calls carried over from kept segments first, then newly indexed
 * ones, and writes it shard by shard. A newly indexed call is packed into its shards' lists as it comes:
 * the writer holds a few bytes a chunk and term, never the calls' indexes, however many calls it collects.
 * Until it is written, a question can search the newly indexed calls in it (`pending`).
 */
export class SegmentWriter {
  private readonly carried: CarriedCall[] = [];
  readonly ids: string[] = [];
  readonly stamps: FileStatEntry[] = [];
  readonly prints: CallPrints[] = [];
  private readonly slots = new Map<string, number>();
  private readonly tables = new GrowingTables();
  /**
   * Per shard, the newly indexed calls' lists in the order added: per call and term of the shard, the
   * term's number, the call's place among the newly indexed calls, its chunk count and its pairs.
   */
  private readonly shardLists = Array.from({ length: SHARD_COUNT }, () => new PackedWriter());
  /** Each term's shard by the term's number (-1: not worked out yet). */
  private shardOfTerm = new Int16Array(0);
  private byteCount = 0;

  constructor(private readonly termIds: TermIds) {}

  get size(): number {
    return this.ids.length;
  }

  /** About how many bytes the segment's term lists will take. */
  get bytes(): number {
    return this.byteCount;
  }

  /**
   * Carries a kept call over. All carried calls come before the newly indexed ones, a segment's in its
   * slot order, one segment after another.
   */
  carry(segment: Segment, slot: number, bytes: number): void {
    if (this.carried.length < this.ids.length) throw new Error('Carried calls come before new ones.');
    this.carried.push({ segment, slot });
    this.push(segment.ids[slot] as string, segment.stamps[slot] as FileStatEntry, segment.prints[slot] as CallPrints);
    const { first, summary, lengths, termCounts } = segment.tables;
    const from = first[slot] as number;
    const to = first[slot + 1] as number;
    this.tables.add(summary[slot] === 1, lengths.subarray(from, to), termCounts.subarray(from, to));
    this.byteCount += Math.round(bytes);
  }

  add(call: FreshCall): void {
    const fresh = this.ids.length - this.carried.length;
    const { terms, bytes, at, counts, tables, prints } = call.index;
    this.push(call.id, call.stamp, prints);
    this.tables.add(tables.summary[0] === 1, tables.lengths, tables.termCounts);
    this.byteCount += bytes.length + terms.length * 2;
    if (this.shardOfTerm.length < this.termIds.size) {
      const grown = new Int16Array(Math.max(this.termIds.size, this.shardOfTerm.length * 2)).fill(-1);
      grown.set(this.shardOfTerm);
      this.shardOfTerm = grown;
    }
    for (let t = 0; t < terms.length; t += 1) {
      const id = terms[t] as number;
      let shard = this.shardOfTerm[id] as number;
      if (shard < 0) this.shardOfTerm[id] = shard = shardOf(this.termIds.termOf(id));
      const out = this.shardLists[shard] as PackedWriter;
      out.put(id);
      out.put(fresh);
      out.put(counts[t] as number);
      out.putRange(bytes, at[t] as number, at[t + 1] as number);
    }
  }

  /** The slot of a newly indexed call made from a file of this stamp; nothing when it holds none. */
  find(id: string, stamp: FileStatEntry | undefined): number | undefined {
    const slot = this.slots.get(id);
    if (slot === undefined || slot < this.carried.length || stamp === undefined) return undefined;
    return sameStamp(stamp, this.stamps[slot]) ? slot : undefined;
  }

  /**
   * The newly indexed calls so far, for a question: their term lists are read out of the packed lists as
   * asked for. Calls added later are not in it.
   */
  pending(): SearchedSegment {
    const tables = this.tables.view();
    const size = this.ids.length;
    const carried = this.carried.length;
    const shardLists = this.shardLists.map((list) => list.view());
    const termIds = this.termIds;
    return {
      size,
      tables,
      prints: this.prints,
      list: async (term) => {
        const list: TermList = { bytes: new Uint8Array(0), at: new Uint32Array(size), counts: new Uint32Array(size) };
        const id = termIds.find(term);
        if (id === undefined) return list;
        const bytes = shardLists[shardOf(term)] as Uint8Array;
        list.bytes = bytes;
        for (const entry of packedEntries(bytes)) {
          const slot = carried + entry.fresh;
          if (entry.term === id && slot < size) {
            list.at[slot] = entry.from;
            list.counts[slot] = entry.chunks;
          }
        }
        return list;
      },
    };
  }

  private push(id: string, stamp: FileStatEntry, prints: CallPrints): void {
    this.slots.set(id, this.ids.length);
    this.ids.push(id);
    this.stamps.push(stamp);
    this.prints.push(prints);
  }

  /**
   * Writes the segment's shards and then its calls file under `number`, letting the page answer between
   * shards; nothing when a carried segment no longer reads back whole.
   */
  async write(
    files: IndexCacheFiles,
    number: number,
    generation: number,
    breathe: () => Promise<void>,
  ): Promise<MadeSegment | undefined> {
    // Each carried segment's new slot for each of its slots (-1: not carried).
    const slotOf = new Map<Segment, Int32Array>();
    this.carried.forEach(({ segment, slot }, at) => {
      let slots = slotOf.get(segment);
      if (!slots) slotOf.set(segment, (slots = new Int32Array(segment.size).fill(-1)));
      slots[slot] = at;
    });
    const sources = [...slotOf.keys()];
    for (let shard = 0; shard < SHARD_COUNT; shard += 1) {
      // The shard's lists' entries, a call's pairs each, in the order met: per term that is slot order, as
      // the carried calls come first, a segment's in its slot order, and the fresh ones after them.
      const entries = new ShardEntries();
      for (const segment of sources) {
        const kept = await segment.lists(shard);
        if (!kept) return undefined;
        const slots = slotOf.get(segment) as Int32Array;
        for (const [term, list] of kept) {
          const id = this.termIds.idOf(term);
          const reader = new PackedReader(list.bytes);
          for (let slot = -1; !reader.done;) {
            const step = reader.next();
            const count = reader.next();
            slot = slot < 0 ? step : slot + step;
            const from = reader.at;
            for (let n = count * 2; n > 0; n -= 1) reader.next();
            const to = slots[slot] as number;
            if (to >= 0) entries.add(id, to, count, list.bytes, from, reader.at);
          }
        }
      }
      const packed = (this.shardLists[shard] as PackedWriter).view();
      for (const entry of packedEntries(packed)) {
        entries.add(entry.term, this.carried.length + entry.fresh, entry.chunks, packed, entry.from, entry.to);
      }
      const terms = entries.terms.map((id) => this.termIds.termOf(id));
      const head = JSON.stringify({ version: VERSION, generation, terms });
      await files.writeCache(segmentShardFile(number, shard), checked(`${head}\n${entries.text()}`));
      await breathe();
    }
    return this.writeCalls(files, number, generation, breathe);
  }

  /** Writes the calls file, `breathe` awaited every `CALLS_A_TURN` calls: a segment holds tens of thousands. */
  private async writeCalls(
    files: IndexCacheFiles,
    number: number,
    generation: number,
    breathe: () => Promise<void>,
  ): Promise<MadeSegment> {
    const tables = this.tables.view();
    // Joined a turn's calls at a time, then those pieces.
    const pieces: string[] = [];
    for (let from = 0; from < this.ids.length; from += CALLS_A_TURN) {
      if (from > 0) await breathe();
      const calls: string[] = [];
      for (let i = from; i < Math.min(this.ids.length, from + CALLS_A_TURN); i += 1) {
        const { size, modifiedMs, changedMs } = this.stamps[i] as FileStatEntry;
        const { digest, lines } = this.prints[i] as CallPrints;
        calls.push(JSON.stringify([this.ids[i], size, modifiedMs, changedMs ?? null, digest, lines]));
      }
      pieces.push(calls.join(','));
    }
    await breathe();
    const chunks = tables.lengths.length;
    const head = `{"version":${VERSION},"generation":${generation},"chunks":${chunks},"bytes":${this.byteCount},"calls":[${pieces.join(',')}]}`;
    const packed = await packTables(tables, breathe);
    await breathe();
    await files.writeCache(segmentCallsFile(number), checked(`${head}\n${packed}`));
    return {
      number,
      generation,
      ids: this.ids,
      stamps: this.stamps,
      prints: this.prints,
      // Copied, so that the segment does not keep the writer's spare room.
      tables: {
        first: tables.first.slice(),
        summary: tables.summary.slice(),
        lengths: tables.lengths.slice(),
        termCounts: tables.termCounts.slice(),
      },
      bytes: this.byteCount,
    };
  }
}

/** An entry of a writer's packed lists: term number, fresh call, chunk count, and where its pairs are. */
interface PackedEntry {
  term: number;
  fresh: number;
  chunks: number;
  from: number;
  to: number;
}

/** The entries of a writer's packed lists, in order (one object, refilled for each). */
function* packedEntries(bytes: Uint8Array): Generator<PackedEntry> {
  const reader = new PackedReader(bytes);
  const entry: PackedEntry = { term: 0, fresh: 0, chunks: 0, from: 0, to: 0 };
  while (!reader.done) {
    entry.term = reader.next();
    entry.fresh = reader.next();
    entry.chunks = reader.next();
    entry.from = reader.at;
    for (let n = entry.chunks * 2; n > 0; n -= 1) reader.next();
    entry.to = reader.at;
    yield entry;
  }
}
