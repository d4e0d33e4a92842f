// The calls' search index as kept in the program's cache folder, so that a question reads the lists of
// the few terms it asks about instead of every transcript. It is kept in segments of a few thousand calls
// each, written one at a time as the index is made: a start that was stopped while the index was being
// made keeps every segment written before, and only the rest is made again. A segment is written afresh
// (and its old files emptied) when calls it holds were deleted, so that a deleted call's words do not
// stay in the cache folder.
//
// The list file names the segments. Each segment has a file of its calls (id, the stamp of the "call.json"
// it was made from, what its chunks were made from, and the chunk tables) and its term lists spread over
// shard files by a hash of the term. Every segment file carries the segment's generation: files of
// different generations are never mixed, and a segment that does not read back whole counts as missing
// (its calls are indexed again from their files).
//
// A file is a line of JSON (what it holds), then one line of packed numbers per table or term list: the
// JSON parser never walks the packed lines, and a shard's lists are read out only when asked for.
import type { FileStatEntry } from '../../foundation/records';
import { sameStamp } from '../../foundation/fileStamps';
import { type ChunkTables, ChunkTablesWriter, unpackTables } from './chunkTables';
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

/** The shard that keeps a term's list (FNV-1a over its UTF-16 units). */
export function shardOf(term: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < term.length; i += 1) {
    hash ^= term.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash % SHARD_COUNT;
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
    const text = await this.files.readCache(segmentShardFile(this.number, shard)).catch(() => undefined);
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
    const text = await files.readCache(segmentCallsFile(name.number)).catch(() => undefined);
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
  private readonly places = new Map<string, KeptPlace>();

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

  /** The kept index; the segments that do not read back whole are left out (their calls are indexed again). */
  static async read(files: IndexCacheFiles): Promise<KeptIndex> {
    const shardCache = new ShardCache();
    const text = await files.readCache(INDEX_FILE).catch(() => undefined);
    const list = text === undefined ? undefined : parseJson(text);
    if (typeof list !== 'object' || list === null) return new KeptIndex(files, shardCache, [], []);
    const { version, segments, emptied } = list as Record<string, unknown>;
    if (version !== VERSION || !Array.isArray(segments)) return new KeptIndex(files, shardCache, [], []);
    const names: SegmentName[] = [];
    for (const entry of segments as unknown[]) {
      const { number, generation } = (entry ?? {}) as Record<string, unknown>;
      if (isCount(number) && isCount(generation) && !names.some((name) => name.number === number)) {
        names.push({ number, generation });
      }
    }
    const read = await Promise.all(names.map((name) => Segment.read(files, shardCache, name)));
    const kept = read.filter((segment): segment is Segment => segment !== undefined);
    // A segment that does not read back whole is emptied too, as its number may be taken again.
    const lost = names.filter((name) => !kept.some((segment) => segment.number === name.number)).map((n) => n.number);
    const toEmpty = Array.isArray(emptied) ? (emptied as unknown[]).filter(isCount) : [];
    return new KeptIndex(files, shardCache, kept, [...new Set([...toEmpty, ...lost])]);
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

  /** Numbers that no segment uses, lowest first, as many as asked for. */
  freeNumbers(count: number): number[] {
    const taken = new Set([...this.segmentList.map((segment) => segment.number), ...this.emptied]);
    const out: number[] = [];
    for (let number = 0; out.length < count; number += 1) if (!taken.has(number)) out.push(number);
    return out;
  }

  /**
   * Puts written segments in place of replaced ones, in the list file first, then empties the replaced
   * segments' files: a stop in between leaves their numbers listed as to be emptied.
   */
  async replace(written: readonly Segment[], replaced: readonly Segment[]): Promise<void> {
    const gone = new Set(replaced);
    this.segmentList = [...this.segmentList.filter((segment) => !gone.has(segment)), ...written];
    this.emptied = [...new Set([...this.emptied, ...replaced.map((segment) => segment.number)])];
    this.places.clear();
    for (const segment of this.segmentList) this.place(segment);
    await this.writeList();
    await this.emptyFiles();
  }

  /** Empties the files of the segments no longer listed, then lists none as to be emptied. */
  async emptyFiles(): Promise<void> {
    if (this.emptied.length === 0) return;
    for (const number of this.emptied) {
      const files = [segmentCallsFile(number)];
      for (let shard = 0; shard < SHARD_COUNT; shard += 1) files.push(segmentShardFile(number, shard));
      for (const name of files) await this.files.writeCache(name, '');
    }
    this.emptied = [];
    await this.writeList();
  }

  private async writeList(): Promise<void> {
    const segments = this.segmentList.map(({ number, generation }) => ({ number, generation }));
    await this.files.writeCache(INDEX_FILE, JSON.stringify({ version: VERSION, segments, emptied: this.emptied }));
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

/** One shard's term lists as they are gathered: each entry a call's pairs of one term. */
class ShardEntries {
  readonly terms: string[] = [];
  private readonly places = new Map<string, number>();
  private readonly term: number[] = [];
  private readonly slot: number[] = [];
  private readonly count: number[] = [];
  private readonly pairs: Uint8Array[] = [];

  add(term: string, slot: number, count: number, pairs: Uint8Array): void {
    let place = this.places.get(term);
    if (place === undefined) {
      this.places.set(term, (place = this.terms.length));
      this.terms.push(term);
    }
    this.term.push(place);
    this.slot.push(slot);
    this.count.push(count);
    this.pairs.push(pairs);
  }

  /** The lists packed, a line each in the order of `terms`, entries of a term in the order added. */
  text(): string {
    const termCount = this.terms.length;
    // The entries ordered by term, keeping their order within a term.
    const starts = new Uint32Array(termCount + 1);
    for (const place of this.term) starts[place + 1] = (starts[place + 1] as number) + 1;
    for (let t = 0; t < termCount; t += 1) starts[t + 1] = (starts[t + 1] as number) + (starts[t] as number);
    const next = starts.slice(0, termCount);
    const order = new Uint32Array(this.term.length);
    this.term.forEach((place, entry) => {
      order[next[place] as number] = entry;
      next[place] = (next[place] as number) + 1;
    });
    const out = new PackedWriter();
    const ends = new Uint32Array(termCount);
    for (let t = 0; t < termCount; t += 1) {
      let last = 0;
      for (let e = starts[t] as number; e < (starts[t + 1] as number); e += 1) {
        const entry = order[e] as number;
        const slot = this.slot[entry] as number;
        out.put(slot - last);
        out.put(this.count[entry] as number);
        out.putPacked(this.pairs[entry] as Uint8Array);
        last = slot;
      }
      ends[t] = out.size;
    }
    return base64Lines(out.view(), ends);
  }
}

/** A call carried over from a kept segment. */
interface CarriedCall {
  segment: Segment;
  slot: number;
}

/**
 * Collects calls for one new segment, newly indexed ones and ones carried over from kept segments, and
 * writes it shard by shard: only one shard's lists are ever held as they are written.
 */
export class SegmentWriter {
  private readonly carried: CarriedCall[] = [];
  private readonly fresh: FreshCall[] = [];
  /** Per shard, the newly indexed calls' terms in it: (call, term place) pairs in call order. */
  private readonly shardTerms = Array.from({ length: SHARD_COUNT }, () => [] as number[]);
  /** Each term's shard by the term's number (-1: not worked out yet). */
  private shardOfTerm = new Int16Array(0);
  private byteCount = 0;

  constructor(private readonly ids: TermIds) {}

  get size(): number {
    return this.carried.length + this.fresh.length;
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
    this.carried.push({ segment, slot });
    this.byteCount += Math.round(bytes);
  }

  add(call: FreshCall): void {
    const number = this.fresh.length;
    this.fresh.push(call);
    const { terms, bytes } = call.index;
    this.byteCount += bytes.length + terms.length * 2;
    if (this.shardOfTerm.length < this.ids.size) {
      const grown = new Int16Array(Math.max(this.ids.size, this.shardOfTerm.length * 2)).fill(-1);
      grown.set(this.shardOfTerm);
      this.shardOfTerm = grown;
    }
    for (let t = 0; t < terms.length; t += 1) {
      const id = terms[t] as number;
      let shard = this.shardOfTerm[id] as number;
      if (shard < 0) this.shardOfTerm[id] = shard = shardOf(this.ids.termOf(id));
      (this.shardTerms[shard] as number[]).push(number, t);
    }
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
          const reader = new PackedReader(list.bytes);
          for (let slot = -1; !reader.done;) {
            const step = reader.next();
            const count = reader.next();
            slot = slot < 0 ? step : slot + step;
            const from = reader.at;
            for (let n = count * 2; n > 0; n -= 1) reader.next();
            const to = slots[slot] as number;
            if (to >= 0) entries.add(term, to, count, list.bytes.subarray(from, reader.at));
          }
        }
      }
      const terms = this.shardTerms[shard] as number[];
      for (let i = 0; i < terms.length; i += 2) {
        const { index } = this.fresh[terms[i] as number] as FreshCall;
        const t = terms[i + 1] as number;
        entries.add(
          this.ids.termOf(index.terms[t] as number),
          this.carried.length + (terms[i] as number),
          index.counts[t] as number,
          index.bytes.subarray(index.at[t], index.at[t + 1]),
        );
      }
      const head = JSON.stringify({ version: VERSION, generation, terms: entries.terms });
      await files.writeCache(segmentShardFile(number, shard), `${head}\n${entries.text()}`);
      await breathe();
    }
    return this.writeCalls(files, number, generation);
  }

  private async writeCalls(files: IndexCacheFiles, number: number, generation: number): Promise<MadeSegment> {
    const tables = new ChunkTablesWriter();
    const made: MadeSegment = {
      number,
      generation,
      ids: [],
      stamps: [],
      prints: [],
      tables: {
        first: new Uint32Array(0),
        summary: new Uint8Array(0),
        lengths: new Uint32Array(0),
        termCounts: new Uint32Array(0),
      },
      bytes: this.byteCount,
    };
    const add = (id: string, stamp: FileStatEntry, prints: CallPrints, call: ChunkTables, place: number) => {
      made.ids.push(id);
      made.stamps.push(stamp);
      made.prints.push(prints);
      const from = call.first[place] as number;
      const to = call.first[place + 1] as number;
      tables.add({
        summary: call.summary[place] === 1,
        lengths: call.lengths.subarray(from, to),
        termCounts: call.termCounts.subarray(from, to),
      });
    };
    for (const { segment, slot } of this.carried) {
      add(
        segment.ids[slot] as string,
        segment.stamps[slot] as FileStatEntry,
        segment.prints[slot] as CallPrints,
        segment.tables,
        slot,
      );
    }
    for (const { id, stamp, index } of this.fresh) add(id, stamp, index.prints, index.tables, 0);
    const calls = made.ids.map((id, i) => {
      const { size, modifiedMs, changedMs } = made.stamps[i] as FileStatEntry;
      const { digest, lines } = made.prints[i] as CallPrints;
      return JSON.stringify([id, size, modifiedMs, changedMs ?? null, digest, lines]);
    });
    const text = tables.text();
    const head = `{"version":${VERSION},"generation":${generation},"chunks":${tables.chunks},"bytes":${this.byteCount},"calls":[${calls.join(',')}]}`;
    await files.writeCache(segmentCallsFile(number), `${head}\n${text}`);
    made.tables = unpackTables(text, made.ids.length, tables.chunks) as ChunkTables;
    return made;
  }
}
