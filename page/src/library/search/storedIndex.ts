// The calls' search index as kept in the program's cache folder, so that a question after a start reads
// the lists of the few terms it asks about instead of every transcript. One file holds each indexed
// call's chunk table (kinds, offsets, lengths, term counts) with the size and time of the "call.json" it
// was made from; the term lists are spread over shard files by a hash of the term. Every file carries the
// generation it was written for: files of different generations are never mixed, and anything that
// does not read back whole counts as no index (the calls are then indexed from their files).
import type { FileStatEntry } from '../../foundation/records';
import { PackedListBuilder, unpackList } from './packedList';

export const INDEX_CALLS_FILE = 'search-calls.json';
export const SHARD_COUNT = 256;
const VERSION = 2;

export const shardFile = (shard: number): string => `search-terms-${shard.toString(16).padStart(2, '0')}.json`;

export interface IndexCacheFiles {
  readCache(name: string): Promise<string | undefined>;
  writeCache(name: string, text: string): Promise<void>;
}

type Kind = 'summary' | 'transcript';

/** One call's chunk table as kept, and its place (`slot`) in the term lists. */
export interface StoredCall {
  id: string;
  stamp: FileStatEntry;
  slot: number;
  kinds: Kind[];
  offsets: Float64Array;
  lengths: Uint32Array;
  termCounts: Uint32Array;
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
const isCountList = (value: unknown): value is number[] => Array.isArray(value) && value.every(isCount);
const isNumberList = (value: unknown): value is number[] =>
  Array.isArray(value) && value.every((v) => typeof v === 'number' && Number.isFinite(v));

function parseJson(text: string | undefined): unknown {
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function storedCall(value: unknown, slot: number): StoredCall | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { id, size, modifiedMs, kinds, offsets, lengths, termCounts } = value as Record<string, unknown>;
  if (typeof id !== 'string' || !isCount(size) || !isCount(modifiedMs) || typeof kinds !== 'string') return undefined;
  if (!isNumberList(offsets) || !isCountList(lengths) || !isCountList(termCounts)) return undefined;
  const count = kinds.length;
  if (!/^[st]*$/.test(kinds) || offsets.length !== count || lengths.length !== count || termCounts.length !== count)
    return undefined;
  return {
    id,
    stamp: { size, modifiedMs },
    slot,
    kinds: [...kinds].map((k) => (k === 's' ? 'summary' : 'transcript')),
    offsets: Float64Array.from(offsets),
    lengths: Uint32Array.from(lengths),
    termCounts: Uint32Array.from(termCounts),
  };
}

/** A term's list: slot, chunk, occurrences, … in slot order, then chunk order. */
export type TermList = Uint32Array;

/** The index as kept: the chunk tables at once, the term lists a shard at a time when asked for. */
export class StoredIndex {
  private readonly shards = new Map<number, Promise<Map<string, TermList> | undefined>>();

  private constructor(
    private readonly files: IndexCacheFiles,
    readonly generation: number,
    readonly calls: ReadonlyMap<string, StoredCall>,
  ) {}

  /** The kept index, or nothing when there is none or it does not read back whole. */
  static async read(files: IndexCacheFiles): Promise<StoredIndex | undefined> {
    const value = parseJson(await files.readCache(INDEX_CALLS_FILE).catch(() => undefined));
    if (typeof value !== 'object' || value === null) return undefined;
    const { version, generation, calls } = value as Record<string, unknown>;
    if (version !== VERSION || !isCount(generation) || !Array.isArray(calls)) return undefined;
    const byId = new Map<string, StoredCall>();
    for (const [slot, entry] of calls.entries()) {
      const call = storedCall(entry, slot);
      if (!call || byId.has(call.id)) return undefined;
      byId.set(call.id, call);
    }
    return new StoredIndex(files, generation, byId);
  }

  /** The term's list (empty when no kept call holds it), or nothing when its shard does not read back whole. */
  async list(term: string): Promise<TermList | undefined> {
    const shard = await this.shard(shardOf(term));
    return shard ? (shard.get(term) ?? EMPTY) : undefined;
  }

  private shard(shard: number): Promise<Map<string, TermList> | undefined> {
    let read = this.shards.get(shard);
    if (!read) {
      read = this.readShard(shard);
      this.shards.set(shard, read);
    }
    return read;
  }

  private async readShard(shard: number): Promise<Map<string, TermList> | undefined> {
    const value = parseJson(await this.files.readCache(shardFile(shard)).catch(() => undefined));
    if (typeof value !== 'object' || value === null) return undefined;
    const { version, generation, terms } = value as Record<string, unknown>;
    if (version !== VERSION || generation !== this.generation || !Array.isArray(terms)) return undefined;
    const out = new Map<string, TermList>();
    for (const entry of terms) {
      if (!Array.isArray(entry) || entry.length !== 2) return undefined;
      const [term, packed] = entry as unknown[];
      if (typeof term !== 'string' || typeof packed !== 'string') return undefined;
      const list = unpackList(packed, this.calls.size);
      if (!list) return undefined;
      out.set(term, list);
    }
    return out;
  }
}

const EMPTY: TermList = new Uint32Array(0);

/** What an index is made of for one call: its chunk table and, per term, chunk and occurrences pairs. */
export interface CallTerms {
  id: string;
  stamp: FileStatEntry;
  kinds: readonly Kind[];
  offsets: Float64Array;
  lengths: Uint32Array;
  termCounts: Uint32Array;
  /** Each term with its chunk, occurrences, … pairs in chunk order. */
  terms: Iterable<[string, ArrayLike<number>]>;
}

/** Collects calls into the files of a new index generation. */
export class StoredIndexWriter {
  private readonly entries: string[] = [];
  // Packed as they come: a large library's lists would not fit in memory as numbers.
  private readonly lists = Array.from({ length: SHARD_COUNT }, () => new Map<string, PackedListBuilder>());

  add(call: CallTerms): void {
    const slot = this.entries.length;
    this.entries.push(
      JSON.stringify({
        id: call.id,
        size: call.stamp.size,
        modifiedMs: call.stamp.modifiedMs,
        kinds: call.kinds.map((k) => (k === 'summary' ? 's' : 't')).join(''),
        offsets: [...call.offsets],
        lengths: [...call.lengths],
        termCounts: [...call.termCounts],
      }),
    );
    for (const [term, pairs] of call.terms) {
      const shard = this.lists[shardOf(term)] as Map<string, PackedListBuilder>;
      let list = shard.get(term);
      if (!list) shard.set(term, (list = new PackedListBuilder()));
      list.addCall(slot, pairs);
    }
  }

  get size(): number {
    return this.entries.length;
  }

  /** Writes the term lists first and the chunk tables last, so a reader never takes a half-written generation. */
  async write(files: IndexCacheFiles, generation: number, breathe: () => Promise<void>): Promise<void> {
    for (const [shard, terms] of this.lists.entries()) {
      const packed = [...terms.entries()].map(([term, list]) => [term, list.text()]);
      terms.clear();
      const text = JSON.stringify({ version: VERSION, generation, terms: packed });
      await files.writeCache(shardFile(shard), text);
      await breathe();
    }
    await files.writeCache(
      INDEX_CALLS_FILE,
      `{"version":${VERSION},"generation":${generation},"calls":[${this.entries.join(',')}]}`,
    );
  }
}
