// The calls' search index as kept in the program's cache folder, so that a question after a start reads
// the lists of the few terms it asks about instead of every transcript. One file holds each indexed
// call's id and the stamp of the "call.json" it was made from, and all the calls' chunk tables
// packed as one; the term lists are spread over shard files by a hash of the term. Every file carries the
// generation it was written for: files of different generations are never mixed, and anything that
// does not read back whole counts as no index (the calls are then indexed from their files).
//
// A file is a line of JSON (what it holds), then one line of packed numbers per table or term list: the
// JSON parser never walks the packed lines, and a shard's lists are read out only when asked for. The
// names are those of the older all-JSON files, which a new index replaces.
import { sameStamp } from '../../foundation/fileStamps';
import type { FileStatEntry } from '../../foundation/records';
import { type CallChunks, type ChunkTables, ChunkTablesWriter, unpackTables } from './chunkTables';
import { PackedListBuilder, type PackedPairs, type TermList, unpackList } from './packedList';

export type { TermList } from './packedList';

export const INDEX_CALLS_FILE = 'search-calls.json';
export const SHARD_COUNT = 256;
// Older files read as no index, and are made again.
const VERSION = 3;

export const shardFile = (shard: number): string => `search-terms-${shard.toString(16).padStart(2, '0')}.json`;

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

/** A file's JSON line with its version and generation, and where each of its `lines` packed lines starts and ends. */
function readLines(
  text: string | undefined,
  lines: (head: Record<string, unknown>) => number | undefined,
): { head: Record<string, unknown>; generation: number; bounds: Uint32Array } | undefined {
  if (text === undefined) return undefined;
  let end = text.indexOf('\n');
  if (end < 0) return undefined;
  const head = parseJson(text.slice(0, end));
  if (typeof head !== 'object' || head === null) return undefined;
  const { version, generation } = head as Record<string, unknown>;
  const count = lines(head as Record<string, unknown>);
  if (version !== VERSION || !isCount(generation) || count === undefined) return undefined;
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
  return { head: head as Record<string, unknown>, generation, bounds };
}

/** A shard as read: where each term's list is in its text. */
interface Shard {
  text: string;
  bounds: Uint32Array;
  lines: Map<string, number>;
}

/** The index as kept: the chunk tables at once, the term lists a shard at a time when asked for. */
export class StoredIndex {
  private readonly shards = new Map<number, Promise<Shard | undefined>>();
  private empty: TermList | undefined;

  private constructor(
    private readonly files: IndexCacheFiles,
    readonly generation: number,
    /** Slot s is call s of the tables; term lists name calls by slot. */
    readonly tables: ChunkTables,
    private readonly slots: ReadonlyMap<string, number>,
    /** Per slot the stamp of the file it was made from. */
    private readonly stamps: readonly FileStatEntry[],
  ) {}

  /** The kept index, or nothing when there is none or it does not read back whole. */
  static async read(files: IndexCacheFiles): Promise<StoredIndex | undefined> {
    const text = await files.readCache(INDEX_CALLS_FILE).catch(() => undefined);
    const file = readLines(text, () => 1);
    if (!file || text === undefined) return undefined;
    const { calls, chunks } = file.head;
    if (!Array.isArray(calls) || !isCount(chunks)) return undefined;
    const slots = new Map<string, number>();
    const stamps: FileStatEntry[] = [];
    for (const [slot, entry] of calls.entries()) {
      if (!Array.isArray(entry) || (entry.length !== 3 && entry.length !== 4)) return undefined;
      const [id, size, modifiedMs, changedMs] = entry as unknown[];
      if (typeof id !== 'string' || !isCount(size) || !isCount(modifiedMs) || slots.has(id)) return undefined;
      if (changedMs !== undefined && !isCount(changedMs)) return undefined;
      slots.set(id, slot);
      stamps.push(changedMs === undefined ? { size, modifiedMs } : { size, modifiedMs, changedMs });
    }
    const tables = unpackTables(text, calls.length, chunks, file.bounds[0], file.bounds[1]);
    return tables && new StoredIndex(files, file.generation, tables, slots, stamps);
  }

  /** How many calls the index holds. */
  get size(): number {
    return this.slots.size;
  }

  /** The call's slot when the index holds it as made from a file of this stamp, else -1. */
  slotOf(id: string, stamp: FileStatEntry | undefined): number {
    const slot = this.slots.get(id);
    if (slot === undefined || stamp === undefined) return -1;
    return sameStamp(stamp, this.stamps[slot]) ? slot : -1;
  }

  /** The term's list (empty when no kept call holds it), or nothing when it does not read back whole. */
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

  // A shard is kept as its text: a common word's list as numbers is several times its packed size, so a
  // list is read out afresh for each question that asks for it.
  private shard(shard: number): Promise<Shard | undefined> {
    let read = this.shards.get(shard);
    if (!read) {
      read = this.readShard(shard);
      this.shards.set(shard, read);
    }
    return read;
  }

  private async readShard(shard: number): Promise<Shard | undefined> {
    const text = await this.files.readCache(shardFile(shard)).catch(() => undefined);
    const terms = (head: Record<string, unknown>) => (Array.isArray(head.terms) ? head.terms.length : undefined);
    const file = readLines(text, terms);
    if (!file || text === undefined || file.generation !== this.generation) return undefined;
    const lines = new Map<string, number>();
    for (const [line, term] of (file.head.terms as unknown[]).entries()) {
      if (typeof term !== 'string' || lines.has(term)) return undefined;
      lines.set(term, line);
    }
    return { text, bounds: file.bounds, lines };
  }
}

/** What an index is made of for one call: its chunk table and, per term, chunk and occurrences pairs. */
export interface CallTerms extends CallChunks {
  id: string;
  stamp: FileStatEntry;
  /** Each term with its pairs in the call. */
  terms: Iterable<[string, PackedPairs]>;
}

/** Collects calls into the files of a new index generation. */
export class StoredIndexWriter {
  private readonly calls: string[] = [];
  private readonly tables = new ChunkTablesWriter();
  // Packed as they come: a large library's lists would not fit in memory as numbers.
  private readonly lists = Array.from({ length: SHARD_COUNT }, () => new Map<string, PackedListBuilder>());

  add(call: CallTerms): void {
    const slot = this.calls.length;
    const { size, modifiedMs, changedMs } = call.stamp;
    this.calls.push(
      JSON.stringify(changedMs === undefined ? [call.id, size, modifiedMs] : [call.id, size, modifiedMs, changedMs]),
    );
    this.tables.add(call);
    for (const [term, pairs] of call.terms) {
      const shard = this.lists[shardOf(term)] as Map<string, PackedListBuilder>;
      let list = shard.get(term);
      if (!list) shard.set(term, (list = new PackedListBuilder()));
      list.addCall(slot, pairs);
    }
  }

  get size(): number {
    return this.calls.length;
  }

  /** Writes the term lists first and the chunk tables last, so a reader never takes a half-written generation. */
  async write(files: IndexCacheFiles, generation: number, breathe: () => Promise<void>): Promise<void> {
    for (const [shard, terms] of this.lists.entries()) {
      const head = JSON.stringify({ version: VERSION, generation, terms: [...terms.keys()] });
      const lines = [...terms.values()].map((list) => list.text());
      terms.clear();
      await files.writeCache(shardFile(shard), `${head}\n${lines.join('\n')}`);
      await breathe();
    }
    const head = `{"version":${VERSION},"generation":${generation},"chunks":${this.tables.chunks},"calls":[${this.calls.join(',')}]}`;
    await files.writeCache(INDEX_CALLS_FILE, `${head}\n${this.tables.text()}`);
  }
}
