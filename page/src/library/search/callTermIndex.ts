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

const FNV_START = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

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

/** Grows a buffer of numbers as it fills. */
class Numbers {
  values = new Int32Array(1024);
  length = 0;

  push(value: number): void {
    if (this.length === this.values.length) {
      const grown = new Int32Array(this.values.length * 2);
      grown.set(this.values);
      this.values = grown;
    }
    this.values[this.length++] = value;
  }
}

const isAscii = (text: string): boolean => {
  for (let i = 0; i < text.length; i += 1) if (text.charCodeAt(i) > 0x7f) return false;
  return true;
};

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
 * common, is read here; anything else as `searchTerms` reads it.
 */
function addTerms(text: string, ids: TermIds, out: Numbers): void {
  if (!isAscii(text)) {
    for (const term of searchTerms(text)) out.push(ids.idOf(term));
    return;
  }
  const folded = text.toLowerCase();
  let start = -1;
  for (let i = 0; i <= folded.length; i += 1) {
    const code = i < folded.length ? folded.charCodeAt(i) : 0;
    const inRun = (code >= 0x61 && code <= 0x7a) || (code >= 0x30 && code <= 0x39);
    if (inRun) {
      if (start < 0) start = i;
      continue;
    }
    if (start < 0) continue;
    const run = folded.slice(start, i);
    start = -1;
    if (!STOP_WORDS.has(run)) out.push(ids.idOf(singular(run)));
  }
}

/** A transcript piece: its text (without the line break it ends with) and where its terms are. */
interface Piece {
  text: string;
  /** Code points, the line break included. */
  length: number;
  offset: number;
  termsFrom: number;
  termsTo: number;
}

/** Line breaks at the start of the pieces' joined text, which the chunk's text leaves out. */
function leadingBreaks(pieces: readonly Piece[], from: number, to: number): number {
  let count = 0;
  for (let p = from; p < to; p += 1) {
    const text = `${(pieces[p] as Piece).text}\n`;
    let i = 0;
    while (i < text.length && text.charCodeAt(i) === 0x0a) i += 1;
    count += i;
    if (i < text.length) return count;
  }
  return count;
}

/** Line breaks at the end of the pieces' joined text, which the chunk's text leaves out. */
function trailingBreaks(pieces: readonly Piece[], from: number, to: number): number {
  let count = 0;
  for (let p = to - 1; p >= from; p -= 1) {
    const text = `${(pieces[p] as Piece).text}\n`;
    let i = text.length;
    while (i > 0 && text.charCodeAt(i - 1) === 0x0a) i -= 1;
    count += text.length - i;
    if (i > 0) return count;
  }
  return count;
}

/** Reused between calls: per term number, its place among the call's terms plus one (0: not met yet). */
let placeOf = new Int32Array(4096);

/** The index of one whole call, cut into chunks as `chunkCall` cuts it. */
export function indexCall(record: CallRecord, ids: TermIds): CallIndex {
  const termIds = new Numbers();
  // Chunk c's terms are termIds[chunkFrom[c] … chunkTo[c]).
  const chunkFrom: number[] = [];
  const chunkTo: number[] = [];
  const lengths: number[] = [];

  const digest = callDigest(record);
  const summary = digest !== '';
  if (summary) {
    chunkFrom.push(termIds.length);
    addTerms(digest, ids, termIds);
    chunkTo.push(termIds.length);
    lengths.push(codePoints(digest));
  }

  const pieces: Piece[] = [];
  const start = record.startedAt.getTime();
  for (const line of record.lines) {
    const offset = Math.max(0, (line.at.getTime() - start) / 1000);
    const text = `${line.speaker.toUpperCase()}: ${line.text}`;
    // Within the limit in code units is within it in code points: one piece, as `splitAtSpaces` keeps it.
    for (const piece of text.length <= CHUNK_SIZE ? [text] : splitAtSpaces(text)) {
      const termsFrom = termIds.length;
      addTerms(piece, ids, termIds);
      pieces.push({ text: piece, length: codePoints(piece) + 1, offset, termsFrom, termsTo: termIds.length });
    }
  }
  for (let first = 0; first < pieces.length;) {
    let end = first + 1;
    let total = (pieces[first] as Piece).length;
    while (end < pieces.length && total + (pieces[end] as Piece).length <= CHUNK_SIZE) {
      total += (pieces[end] as Piece).length;
      end += 1;
    }
    const trimmed = leadingBreaks(pieces, first, end);
    lengths.push(total - (trimmed === total ? total : trimmed + trailingBreaks(pieces, first, end)));
    chunkFrom.push((pieces[first] as Piece).termsFrom);
    chunkTo.push((pieces[end - 1] as Piece).termsTo);
    if (end === pieces.length) break;
    let next = end;
    let covered = 0;
    while (covered < CHUNK_OVERLAP && next > first + 1) {
      next -= 1;
      covered += (pieces[next] as Piece).length;
    }
    first = next;
  }
  return packCall(record, summary, lengths, chunkFrom, chunkTo, termIds.values, ids.size);
}

/** Counts each chunk's terms and packs, per term, its chunk and occurrences pairs. */
function packCall(
  record: CallRecord,
  summary: boolean,
  lengths: number[],
  chunkFrom: number[],
  chunkTo: number[],
  termIds: Int32Array,
  vocabulary: number,
): CallIndex {
  if (placeOf.length < vocabulary) placeOf = new Int32Array(Math.max(vocabulary, placeOf.length * 2));
  const chunks = lengths.length;
  const termCounts = new Uint32Array(chunks);
  // The call's distinct terms, in the order met, and (term place, chunk, occurrences) triples.
  const met = new Numbers();
  const triples = new Numbers();
  const inChunk = new Numbers();
  let occurrences = new Uint32Array(64);
  for (let c = 0; c < chunks; c += 1) {
    const from = chunkFrom[c] as number;
    const to = chunkTo[c] as number;
    termCounts[c] = to - from;
    for (let t = from; t < to; t += 1) {
      const id = termIds[t] as number;
      let place = (placeOf[id] as number) - 1;
      if (place < 0) {
        place = met.length;
        met.push(id);
        placeOf[id] = place + 1;
        if (occurrences.length < met.length) {
          const grown = new Uint32Array(occurrences.length * 2);
          grown.set(occurrences);
          occurrences = grown;
        }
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
  const rank = new Uint32Array(distinct);
  for (let i = 0; i < distinct; i += 1) rank[(placeOf[order[i] as number] as number) - 1] = i;
  for (let i = 0; i < distinct; i += 1) placeOf[met.values[i] as number] = 0;
  const counts = new Uint32Array(distinct);
  for (let i = 0; i < triples.length; i += 3) {
    const term = rank[triples.values[i] as number] as number;
    counts[term] = (counts[term] as number) + 1;
  }
  const startOf = new Uint32Array(distinct + 1);
  for (let i = 0; i < distinct; i += 1) startOf[i + 1] = (startOf[i] as number) + (counts[i] as number);
  const filled = startOf.slice(0, distinct);
  const pairs = new Uint32Array((triples.length / 3) * 2);
  for (let i = 0; i < triples.length; i += 3) {
    const term = rank[triples.values[i] as number] as number;
    const at = (filled[term] as number) * 2;
    filled[term] = (filled[term] as number) + 1;
    pairs[at] = triples.values[i + 1] as number;
    pairs[at + 1] = triples.values[i + 2] as number;
  }
  const out = new PackedWriter();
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
    tables: callTables({ summary, lengths, termCounts }),
    terms: order,
    at,
    counts,
    bytes: out.packed(),
    prints: callPrints(record),
  };
}
