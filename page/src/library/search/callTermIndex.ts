// One call's index for the call search: its chunks as lengths and term counts (no text), and per term the
// chunks that hold it with their occurrences. It is made exactly as `chunkCall` and `searchTerms` would cut
// and read the call, without making the chunks' texts: each transcript piece is read for its terms once,
// and a chunk's terms are those of its pieces (a piece ends with a line break, which no term spans), so the
// overlap between chunks is not read twice. Indexing a library of long calls is mostly this work.
import { searchTerms, singular, STOP_WORDS } from '../../text/topicMatching';
import { callDigest, type CallHead, type CallRecord } from '../record';
import { CHUNK_OVERLAP, CHUNK_SIZE, splitAtSpaces } from './callChunks';
import { callTables, type ChunkTables } from './chunkTables';
import { PackedWriter } from './packedList';

/** Every term met, once, by number: the calls' indexes hold numbers, not texts. */
export class TermIds {
  private readonly ids = new Map<string, number>();
  private readonly terms: string[] = [];
  /**
   * Plain ASCII runs met, lower-cased, each with its term's number (-1: a stop word), found again by their
   * characters in an open-addressing table (-1: free): a run met before costs no string.
   */
  private readonly runs: string[] = [];
  private runTerms = new Int32Array(1024);
  private runHashes = new Int32Array(1024);
  private table = new Int32Array(2048).fill(-1);

  idOf(term: string): number {
    let id = this.ids.get(term);
    if (id === undefined) {
      this.ids.set(term, (id = this.terms.length));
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

  get size(): number {
    return this.terms.length;
  }

  /**
   * The term of the ASCII run text[from … to) lower-cased, whose lower-cased characters hash to `hash`
   * (`runHash`), as `searchTerms` reads such a run; -1 for a stop word.
   */
  runTerm(text: string, from: number, to: number, hash: number): number {
    const table = this.table;
    const mask = table.length - 1;
    let slot = hash & mask;
    for (let entry = table[slot] as number; entry >= 0; entry = table[slot] as number) {
      if (this.runHashes[entry] === hash && sameRun(this.runs[entry] as string, text, from, to)) {
        return this.runTerms[entry] as number;
      }
      slot = (slot + 1) & mask;
    }
    const run = text.slice(from, to).toLowerCase();
    const term = STOP_WORDS.has(run) ? -1 : this.idOf(singular(run));
    const entry = this.runs.length;
    if (entry === this.runTerms.length) {
      this.runTerms = grown(this.runTerms);
      this.runHashes = grown(this.runHashes);
    }
    this.runs.push(run);
    this.runTerms[entry] = term;
    this.runHashes[entry] = hash;
    table[slot] = entry;
    if (this.runs.length * 2 > table.length) this.rehash();
    return term;
  }

  private rehash(): void {
    const table = new Int32Array(this.table.length * 2).fill(-1);
    const mask = table.length - 1;
    for (let entry = 0; entry < this.runs.length; entry += 1) {
      let slot = (this.runHashes[entry] as number) & mask;
      while ((table[slot] as number) >= 0) slot = (slot + 1) & mask;
      table[slot] = entry;
    }
    this.table = table;
  }
}

const FNV_START = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

/** Adds a lower-cased character to a run's hash (`TermIds.runTerm`). */
const runHash = (hash: number, code: number): number => Math.imul(hash ^ code, FNV_PRIME);

/** Whether text[from … to), ASCII, lower-cased is the run. */
function sameRun(run: string, text: string, from: number, to: number): boolean {
  if (run.length !== to - from) return false;
  for (let i = 0; i < run.length; i += 1) {
    let code = text.charCodeAt(from + i);
    if (code >= 0x41 && code <= 0x5a) code += 0x20;
    if (code !== run.charCodeAt(i)) return false;
  }
  return true;
}

function grown(values: Int32Array): Int32Array<ArrayBuffer> {
  const out = new Int32Array(values.length * 2);
  out.set(values);
  return out;
}

/** What a call's chunks were made from, to tell whether a call read later is still the one indexed. */
export interface CallPrints {
  /** Of the summary chunk's text (the call's digest). */
  digest: number;
  /** Of the call's start and its transcript lines, which the transcript chunks are cut from. */
  lines: number;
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
  prints: CallPrints;
}

function hashText(hash: number, text: string): number {
  let h = hash;
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), FNV_PRIME);
  return h;
}

function hashNumber(hash: number, value: number): number {
  // Times in milliseconds run past 32 bits: both halves count.
  const high = Math.floor(value / 0x1_0000_0000);
  return Math.imul(Math.imul(hash ^ (value >>> 0), FNV_PRIME) ^ (high >>> 0), FNV_PRIME);
}

export function digestPrint(head: CallHead): number {
  return hashText(FNV_START, callDigest(head)) >>> 0;
}

export function linesPrint(record: CallRecord): number {
  let h = hashNumber(FNV_START, record.startedAt.getTime());
  for (const line of record.lines) {
    h = hashText(Math.imul(h ^ (line.speaker === 'you' ? 1 : 2), FNV_PRIME), line.text);
    h = hashNumber(h, line.at.getTime());
  }
  return h >>> 0;
}

export const callPrints = (record: CallRecord): CallPrints => ({
  digest: digestPrint(record),
  lines: linesPrint(record),
});

/** Grows a buffer of numbers as it fills; kept from call to call, so indexing a call allocates little. */
class Numbers {
  values = new Int32Array(1024);
  length = 0;

  push(value: number): void {
    if (this.length === this.values.length) this.values = grown(this.values);
    this.values[this.length++] = value;
  }
}

/** Code points in the text. */
function codePoints(text: string): number {
  let count = text.length;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    // A low surrogate after a high one is the second half of one code point.
    if (code >= 0xdc00 && code <= 0xdfff && i > 0) {
      const before = text.charCodeAt(i - 1);
      if (before >= 0xd800 && before <= 0xdbff) count -= 1;
    }
  }
  return count;
}

/**
 * Adds the text's terms (as `searchTerms` gives them) to `out` by number. Plain ASCII, by far the most
 * common, is read here a character at a time; a text with anything else as `searchTerms` reads it.
 */
function addTerms(text: string, ids: TermIds, out: Numbers): void {
  const mark = out.length;
  let start = -1;
  let hash = FNV_START;
  for (let i = 0; i <= text.length; i += 1) {
    let code = i < text.length ? text.charCodeAt(i) : 0;
    if (code > 0x7f) {
      out.length = mark;
      for (const term of searchTerms(text)) out.push(ids.idOf(term));
      return;
    }
    if (code >= 0x41 && code <= 0x5a) code += 0x20;
    if ((code >= 0x61 && code <= 0x7a) || (code >= 0x30 && code <= 0x39)) {
      if (start < 0) {
        start = i;
        hash = FNV_START;
      }
      hash = runHash(hash, code);
      continue;
    }
    if (start < 0) continue;
    const term = ids.runTerm(text, start, i, hash);
    start = -1;
    if (term >= 0) out.push(term);
  }
}

/**
 * The transcript pieces of the call being indexed, kept from call to call. A piece is a line's
 * "<SPEAKER>: <text>" (or a part of a long one), followed by a line break; a whole line's piece is kept as
 * its speaker's label and its text, so that the two are never joined into a string of their own.
 */
class Pieces {
  /** The piece's text, or the line's text after its label. */
  texts: string[] = [];
  /** The speaker's label before the text, or '' when the text is the whole piece. */
  labels: string[] = [];
  /** Code points, the line break included. */
  lengths = new Numbers();
  offsets: number[] = [];
  termsFrom = new Numbers();
  termsTo = new Numbers();
  count = 0;

  clear(): void {
    this.texts.length = 0;
    this.labels.length = 0;
    this.offsets.length = 0;
    this.lengths.length = 0;
    this.termsFrom.length = 0;
    this.termsTo.length = 0;
    this.count = 0;
  }

  add(label: string, text: string, length: number, offset: number, termsFrom: number, termsTo: number): void {
    this.texts.push(text);
    this.labels.push(label);
    this.lengths.push(length);
    this.offsets.push(offset);
    this.termsFrom.push(termsFrom);
    this.termsTo.push(termsTo);
    this.count += 1;
  }

  length(p: number): number {
    return this.lengths.values[p] as number;
  }
}

/** Line breaks at the start of pieces[from … to) joined, which the chunk's text leaves out. */
function leadingBreaks(pieces: Pieces, from: number, to: number): number {
  let count = 0;
  for (let p = from; p < to; p += 1) {
    // A label never starts with a line break.
    if (pieces.labels[p] !== '') return count;
    const text = pieces.texts[p] as string;
    let i = 0;
    while (i < text.length && text.charCodeAt(i) === 0x0a) i += 1;
    if (i < text.length) return count + i;
    count += i + 1;
  }
  return count;
}

/** Line breaks at the end of pieces[from … to) joined, which the chunk's text leaves out. */
function trailingBreaks(pieces: Pieces, from: number, to: number): number {
  let count = 0;
  for (let p = to - 1; p >= from; p -= 1) {
    const text = pieces.texts[p] as string;
    let i = text.length;
    while (i > 0 && text.charCodeAt(i - 1) === 0x0a) i -= 1;
    // The piece's own line break, then the text's.
    count += 1 + text.length - i;
    if (i > 0 || pieces.labels[p] !== '') return count;
  }
  return count;
}

/** What indexing a call works in, kept between calls (indexing is synchronous): only its results are new. */
const work = {
  /** Per term number, its place among the call's terms plus one (0: not met yet). */
  placeOf: new Int32Array(4096),
  termIds: new Numbers(),
  textTerms: new Numbers(),
  chunkFrom: new Numbers(),
  chunkTo: new Numbers(),
  lengths: new Numbers(),
  pieces: new Pieces(),
  met: new Numbers(),
  triples: new Numbers(),
  inChunk: new Numbers(),
  occurrences: new Uint32Array(64),
  rank: new Uint32Array(64),
  filled: new Uint32Array(64),
  startOf: new Uint32Array(64),
  pairs: new Uint32Array(64),
  out: new PackedWriter(),
};

/** Adds the text's terms (as `searchTerms` gives them) to `out` by number. */
export function addTermIds(text: string, ids: TermIds, out: number[]): void {
  const terms = work.textTerms;
  terms.length = 0;
  addTerms(text, ids, terms);
  for (let i = 0; i < terms.length; i += 1) out.push(terms.values[i] as number);
}

const LABELS: Record<string, string> = { you: 'YOU', them: 'THEM' };

/** The index of one whole call, cut into chunks as `chunkCall` cuts it. */
export function indexCall(record: CallRecord, ids: TermIds): CallIndex {
  const { termIds, chunkFrom, chunkTo, lengths, pieces } = work;
  termIds.length = 0;
  chunkFrom.length = 0;
  chunkTo.length = 0;
  lengths.length = 0;
  pieces.clear();

  const digest = callDigest(record);
  const summary = digest !== '';
  if (summary) {
    chunkFrom.push(termIds.length);
    addTerms(digest, ids, termIds);
    chunkTo.push(termIds.length);
    lengths.push(codePoints(digest));
  }

  const start = record.startedAt.getTime();
  for (const line of record.lines) {
    const offset = Math.max(0, (line.at.getTime() - start) / 1000);
    const label = LABELS[line.speaker] ?? line.speaker.toUpperCase();
    const termsFrom = termIds.length;
    // Within the limit in code units is within it in code points: one piece, as `splitAtSpaces` keeps it.
    // Its label and its text are read apart: ": " between them ends any run of letters.
    if (label.length + 2 + line.text.length <= CHUNK_SIZE) {
      addTerms(label, ids, termIds);
      addTerms(line.text, ids, termIds);
      const length = label.length + 2 + codePoints(line.text) + 1;
      pieces.add(label, line.text, length, offset, termsFrom, termIds.length);
      continue;
    }
    for (const piece of splitAtSpaces(`${label}: ${line.text}`)) {
      const from = termIds.length;
      addTerms(piece, ids, termIds);
      pieces.add('', piece, codePoints(piece) + 1, offset, from, termIds.length);
    }
  }
  for (let first = 0; first < pieces.count;) {
    let end = first + 1;
    let total = pieces.length(first);
    while (end < pieces.count && total + pieces.length(end) <= CHUNK_SIZE) {
      total += pieces.length(end);
      end += 1;
    }
    const trimmed = leadingBreaks(pieces, first, end);
    lengths.push(total - (trimmed === total ? total : trimmed + trailingBreaks(pieces, first, end)));
    chunkFrom.push(pieces.termsFrom.values[first] as number);
    chunkTo.push(pieces.termsTo.values[end - 1] as number);
    if (end === pieces.count) break;
    let next = end;
    let covered = 0;
    while (covered < CHUNK_OVERLAP && next > first + 1) {
      next -= 1;
      covered += pieces.length(next);
    }
    first = next;
  }
  return packCall(record, summary, ids.size);
}

/** A scratch array of at least `size` numbers (its contents left as they were). */
function atLeast(array: Uint32Array<ArrayBuffer>, size: number): Uint32Array<ArrayBuffer> {
  if (array.length >= size) return array;
  const out = new Uint32Array(Math.max(size, array.length * 2));
  out.set(array);
  return out;
}

/** Counts each chunk's terms and packs, per term, its chunk and occurrences pairs. */
function packCall(record: CallRecord, summary: boolean, vocabulary: number): CallIndex {
  const { termIds, chunkFrom, chunkTo, lengths, met, triples, inChunk, out } = work;
  if (work.placeOf.length < vocabulary) {
    const grownPlaces = new Int32Array(Math.max(vocabulary, work.placeOf.length * 2));
    grownPlaces.set(work.placeOf);
    work.placeOf = grownPlaces;
  }
  const placeOf = work.placeOf;
  const chunks = lengths.length;
  const termCounts = new Uint32Array(chunks);
  // The call's distinct terms, in the order met, and (term place, chunk, occurrences) triples.
  met.length = 0;
  triples.length = 0;
  inChunk.length = 0;
  let occurrences = work.occurrences;
  for (let c = 0; c < chunks; c += 1) {
    const from = chunkFrom.values[c] as number;
    const to = chunkTo.values[c] as number;
    termCounts[c] = to - from;
    for (let t = from; t < to; t += 1) {
      const id = termIds.values[t] as number;
      let place = (placeOf[id] as number) - 1;
      if (place < 0) {
        place = met.length;
        met.push(id);
        placeOf[id] = place + 1;
        // Grown with zeros: every place's count is 0 between chunks.
        if (occurrences.length < met.length) occurrences = work.occurrences = atLeast(occurrences, met.length);
      }
      if (occurrences[place] === 0) inChunk.push(place);
      occurrences[place] = (occurrences[place] as number) + 1;
    }
    for (let i = 0; i < inChunk.length; i += 1) {
      const place = inChunk.values[i] as number;
      triples.push(place);
      triples.push(c);
      triples.push(occurrences[place] as number);
      occurrences[place] = 0;
    }
    inChunk.length = 0;
  }
  // The terms ascending by number, each with its pairs in chunk order (the triples come in chunk order).
  const distinct = met.length;
  const order = Uint32Array.from(met.values.subarray(0, distinct)).sort();
  const rank = (work.rank = atLeast(work.rank, distinct));
  for (let i = 0; i < distinct; i += 1) rank[(placeOf[order[i] as number] as number) - 1] = i;
  for (let i = 0; i < distinct; i += 1) placeOf[met.values[i] as number] = 0;
  const counts = new Uint32Array(distinct);
  for (let i = 0; i < triples.length; i += 3) {
    const term = rank[triples.values[i] as number] as number;
    counts[term] = (counts[term] as number) + 1;
  }
  const startOf = (work.startOf = atLeast(work.startOf, distinct + 1));
  startOf[0] = 0;
  for (let i = 0; i < distinct; i += 1) startOf[i + 1] = (startOf[i] as number) + (counts[i] as number);
  // Each term's next free pair, then each term's end.
  const filled = (work.filled = atLeast(work.filled, distinct));
  filled.set(startOf.subarray(0, distinct));
  const pairs = (work.pairs = atLeast(work.pairs, (triples.length / 3) * 2));
  for (let i = 0; i < triples.length; i += 3) {
    const term = rank[triples.values[i] as number] as number;
    const at = (filled[term] as number) * 2;
    filled[term] = (filled[term] as number) + 1;
    pairs[at] = triples.values[i + 1] as number;
    pairs[at + 1] = triples.values[i + 2] as number;
  }
  out.clear();
  const at = new Uint32Array(distinct + 1);
  for (let i = 0; i < distinct; i += 1) {
    at[i] = out.size;
    let previous = 0;
    for (let p = (startOf[i] as number) * 2; p < (startOf[i + 1] as number) * 2; p += 2) {
      out.put((pairs[p] as number) - previous);
      out.put(pairs[p + 1] as number);
      previous = pairs[p] as number;
    }
  }
  at[distinct] = out.size;
  return {
    tables: callTables({ summary, lengths: lengths.values.subarray(0, chunks), termCounts }),
    terms: order,
    at,
    counts,
    bytes: out.packed(),
    prints: callPrints(record),
  };
}
