// Numbers packed small for the cache folder: the page reads the index's files through the bridge, and a
// common word's list covers nearly every chunk of every call. Each number is written in base-128 (seven
// bits a byte, low bits first, the high bit set on all but the last byte), the bytes in base64.
//
// A call's pairs of one term: each chunk that holds the term as its step from the previous such chunk
// (the first from 0), then its occurrences. A term's list, per call that holds it in slot order: the
// slot's step from the previous call's (the first from 0), the number of its chunks that hold the term,
// then those pairs.

import { engineFromBase64, type FromBase64 } from '../../foundation/base64';

const MAX = 0xffffffff;
const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const SIXTETS = Int8Array.from({ length: 128 }, (_, code) => BASE64.indexOf(String.fromCharCode(code)));

const BASE64_TEXT = /^[A-Za-z0-9+/]*={0,2}$/;

/** The bytes of text[from … to) read as padded base64, or nothing when it is not. */
export function decodeBase64(
  text: string,
  from = 0,
  to = text.length,
  // The engine's decoder where it has one: several times faster than the loop below on a large index.
  fromBase64: FromBase64 | undefined = engineFromBase64,
): Uint8Array | undefined {
  const length = to - from;
  if (length % 4 !== 0) return undefined;
  if (fromBase64) {
    const slice = text.slice(from, to);
    // The engine's decoder would pass over white space, which no file of ours holds.
    if (!BASE64_TEXT.test(slice)) return undefined;
    try {
      return fromBase64(slice, { lastChunkHandling: 'strict' });
    } catch {
      return undefined;
    }
  }
  let pad = 0;
  if (length > 0 && text.charCodeAt(to - 1) === 0x3d) pad = text.charCodeAt(to - 2) === 0x3d ? 2 : 1;
  const out = new Uint8Array((length / 4) * 3 - pad);
  let bad = 0;
  let o = 0;
  for (let i = from; i < to; i += 4) {
    const c0 = text.charCodeAt(i);
    const c1 = text.charCodeAt(i + 1);
    const c2 = text.charCodeAt(i + 2);
    const c3 = text.charCodeAt(i + 3);
    const last = i + 4 === to;
    const s0 = SIXTETS[c0 & 0x7f] as number;
    const s1 = SIXTETS[c1 & 0x7f] as number;
    const s2 = last && pad === 2 ? 0 : (SIXTETS[c2 & 0x7f] as number);
    const s3 = last && pad > 0 ? 0 : (SIXTETS[c3 & 0x7f] as number);
    bad |= (c0 | c1 | c2 | c3) & ~0x7f;
    bad |= s0 | s1 | s2 | s3;
    const bits = (s0 << 18) | (s1 << 12) | (s2 << 6) | s3;
    out[o++] = bits >> 16;
    if (o < out.length) out[o++] = (bits >> 8) & 0xff;
    if (o < out.length) out[o++] = bits & 0xff;
  }
  return bad < 0 || bad > 0x3f ? undefined : out;
}

/** Packs numbers of 0 … 2^32 - 1 one after another. */
export class PackedWriter {
  private bytes = new Uint8Array(64);
  private length = 0;

  put(value: number): void {
    this.room(5);
    let rest = value;
    while (rest >= 0x80) {
      this.bytes[this.length++] = (rest & 0x7f) | 0x80;
      rest = Math.floor(rest / 0x80);
    }
    this.bytes[this.length++] = rest;
  }

  /** Numbers packed already: bytes[from … to). */
  putRange(bytes: Uint8Array, from: number, to: number): void {
    this.room(to - from);
    // Most ranges are a few bytes: a loop, rather than a view of them to copy from.
    for (let i = from; i < to; i += 1) this.bytes[this.length++] = bytes[i] as number;
  }

  /** Starts again from nothing, keeping the room. */
  clear(): void {
    this.length = 0;
  }

  /** How many bytes are packed so far. */
  get size(): number {
    return this.length;
  }

  packed(): Uint8Array {
    return this.bytes.slice(0, this.length);
  }

  /** The bytes packed so far, not copied: valid until more are packed. */
  view(): Uint8Array {
    return this.bytes.subarray(0, this.length);
  }

  text(): string {
    let binary = '';
    const STEP = 0x8000;
    for (let i = 0; i < this.length; i += STEP) {
      binary += String.fromCharCode(...this.bytes.subarray(i, Math.min(i + STEP, this.length)));
    }
    return btoa(binary);
  }

  private room(bytes: number): void {
    if (this.length + bytes <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + bytes));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }
}

const BASE64_CODES = Uint8Array.from(BASE64, (char) => char.charCodeAt(0));
const latin1 = new TextDecoder('latin1');

/**
 * Lines of base64 text, one for each run of bytes: run r is bytes[ends[r − 1] … ends[r]) (from 0 for the
 * first), its line padded as `btoa` pads, the lines joined by line breaks. Made as one buffer of character
 * codes and one string, rather than a string per line: a segment's shard holds hundreds of lists.
 */
export function base64Lines(bytes: Uint8Array, ends: ArrayLike<number>): string {
  let size = Math.max(0, ends.length - 1);
  let from = 0;
  for (let r = 0; r < ends.length; r += 1) {
    const to = ends[r] as number;
    size += Math.ceil((to - from) / 3) * 4;
    from = to;
  }
  const out = new Uint8Array(size);
  let o = 0;
  from = 0;
  for (let r = 0; r < ends.length; r += 1) {
    if (r > 0) out[o++] = 0x0a;
    const to = ends[r] as number;
    let i = from;
    for (; i + 2 < to; i += 3) {
      const bits = ((bytes[i] as number) << 16) | ((bytes[i + 1] as number) << 8) | (bytes[i + 2] as number);
      out[o++] = BASE64_CODES[bits >> 18] as number;
      out[o++] = BASE64_CODES[(bits >> 12) & 0x3f] as number;
      out[o++] = BASE64_CODES[(bits >> 6) & 0x3f] as number;
      out[o++] = BASE64_CODES[bits & 0x3f] as number;
    }
    if (i < to) {
      const second = i + 1 < to;
      const bits = ((bytes[i] as number) << 16) | (second ? (bytes[i + 1] as number) << 8 : 0);
      out[o++] = BASE64_CODES[bits >> 18] as number;
      out[o++] = BASE64_CODES[(bits >> 12) & 0x3f] as number;
      out[o++] = second ? (BASE64_CODES[(bits >> 6) & 0x3f] as number) : 0x3d;
      out[o++] = 0x3d;
    }
    from = to;
  }
  return latin1.decode(out);
}

/** Bytes made into base64 text at a time by `base64Text`: a multiple of 3, so the pieces join unpadded. */
const BASE64_PIECE = 3 * 64 * 1024;

/**
 * The bytes as one line of base64 text (as `btoa` makes it), made a piece at a time with `breathe` awaited
 * between pieces: a segment's chunk tables are megabytes of it.
 */
export async function base64Text(bytes: Uint8Array, breathe: () => Promise<void>): Promise<string> {
  const pieces: string[] = [];
  for (let from = 0; from < bytes.length; from += BASE64_PIECE) {
    if (from > 0) await breathe();
    const to = Math.min(bytes.length, from + BASE64_PIECE);
    pieces.push(base64Lines(bytes.subarray(from, to), [to - from]));
  }
  return pieces.join('');
}

/** Reads packed numbers back in order, from `at` on. */
export class PackedReader {
  constructor(
    private readonly bytes: Uint8Array,
    public at = 0,
  ) {}

  get done(): boolean {
    return this.at >= this.bytes.length;
  }

  /** The next number, or -1 at the end, for a number cut short or for one past 2^32 - 1. */
  next(): number {
    const bytes = this.bytes;
    if (this.at >= bytes.length) return -1;
    let byte = bytes[this.at++] as number;
    if (byte < 0x80) return byte;
    let value = byte & 0x7f;
    let scale = 0x80;
    for (;;) {
      if (this.at >= bytes.length || scale > 2 ** 28) return -1;
      byte = bytes[this.at++] as number;
      value += (byte & 0x7f) * scale;
      if (byte < 0x80) return value > MAX ? -1 : value;
      scale *= 0x80;
    }
  }
}

/** A call's pairs of one term, packed. */
export interface PackedPairs {
  /** How many chunks hold the term. */
  count: number;
  bytes: Uint8Array;
}

/** Adds a call's chunk, occurrences, … pairs (chunk order) to `out`. */
export function writePairs(out: PackedWriter, pairs: ArrayLike<number>): void {
  let previous = 0;
  for (let i = 0; i < pairs.length; i += 2) {
    const chunk = pairs[i] as number;
    out.put(chunk - previous);
    out.put(pairs[i + 1] as number);
    previous = chunk;
  }
}

/** A call's chunk, occurrences, … pairs packed. */
export function packPairs(pairs: ArrayLike<number>): PackedPairs {
  const out = new PackedWriter();
  writePairs(out, pairs);
  return { count: pairs.length / 2, bytes: out.packed() };
}

/**
 * Sets occurrences[chunk * stride + term] for each of `count` packed pairs from bytes[at] on: the packed
 * pairs must have been checked (or made here).
 */
export function spreadPairs(
  bytes: Uint8Array,
  at: number,
  count: number,
  occurrences: Uint32Array,
  stride: number,
  term: number,
): void {
  // Read here rather than through a `PackedReader`: a question spreads every call's pairs of each of its
  // terms, and a reader apiece was a hundred thousand objects a term at 100,000 calls.
  let p = at;
  let chunk = 0;
  for (let n = 0; n < count; n += 1) {
    let byte = bytes[p++] as number;
    let value = byte & 0x7f;
    for (let scale = 0x80; byte >= 0x80; scale *= 0x80) {
      byte = bytes[p++] as number;
      value += (byte & 0x7f) * scale;
    }
    chunk += value;
    byte = bytes[p++] as number;
    value = byte & 0x7f;
    for (let scale = 0x80; byte >= 0x80; scale *= 0x80) {
      byte = bytes[p++] as number;
      value += (byte & 0x7f) * scale;
    }
    occurrences[chunk * stride + term] = value;
  }
}

/** Packs a term's list call by call as an index is made: a few bytes a chunk, never the numbers themselves. */
export class PackedListBuilder {
  private readonly out = new PackedWriter();
  private lastSlot = 0;

  /** One call's pairs; calls come in slot order. */
  addCall(slot: number, pairs: PackedPairs): void {
    this.out.put(slot - this.lastSlot);
    this.out.put(pairs.count);
    this.out.putRange(pairs.bytes, 0, pairs.bytes.length);
    this.lastSlot = slot;
  }

  text(): string {
    return this.out.text();
  }
}

/** Packs slot, chunk, occurrences, … triples (slot order, then chunk order). */
export function packList(triples: ArrayLike<number>): string {
  const builder = new PackedListBuilder();
  for (let i = 0; i < triples.length;) {
    const slot = triples[i] as number;
    const pairs: number[] = [];
    for (; i < triples.length && triples[i] === slot; i += 3)
      pairs.push(triples[i + 1] as number, triples[i + 2] as number);
    builder.addCall(slot, packPairs(pairs));
  }
  return builder.text();
}

/** A term's list as read: slot s's pairs are counts[s] packed pairs from bytes[at[s]] on (none when 0). */
export interface TermList {
  bytes: Uint8Array;
  at: Uint32Array;
  counts: Uint32Array;
}

/**
 * The list back, or nothing when text[from … to) is not a packed list of the calls whose chunks start
 * at `first` (one entry per slot and one past the last): every slot and chunk must be one of theirs, in
 * ascending order, each chunk holding the term at least once.
 */
export function unpackList(text: string, first: ArrayLike<number>, from = 0, to = text.length): TermList | undefined {
  const bytes = decodeBase64(text, from, to);
  if (!bytes) return undefined;
  const reader = new PackedReader(bytes);
  const slots = first.length - 1;
  const list: TermList = { bytes, at: new Uint32Array(slots), counts: new Uint32Array(slots) };
  let slot = -1;
  while (!reader.done) {
    const step = reader.next();
    const count = reader.next();
    if (step < 0 || (step === 0 && slot >= 0) || count <= 0) return undefined;
    slot = slot < 0 ? step : slot + step;
    if (slot >= slots) return undefined;
    list.at[slot] = reader.at;
    list.counts[slot] = count;
    const chunks = (first[slot + 1] as number) - (first[slot] as number);
    let chunk = -1;
    for (let n = 0; n < count; n += 1) {
      const chunkStep = reader.next();
      const occurrences = reader.next();
      if (chunkStep < 0 || (chunkStep === 0 && chunk >= 0) || occurrences <= 0) return undefined;
      chunk = chunk < 0 ? chunkStep : chunk + chunkStep;
      if (chunk >= chunks) return undefined;
    }
  }
  return list;
}
