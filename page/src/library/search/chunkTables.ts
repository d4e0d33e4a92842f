// What the scoring needs of calls' chunks, without their texts: per call whether its first chunk is the
// summary (a call has at most one, and it comes first), per chunk its length and its number of terms.
// Many calls share one set of arrays, so that a large library's tables are a few arrays, not objects
// per call; packed for the cache folder as numbers (see packedList.ts).
import { base64Text, decodeBase64, PackedReader, PackedWriter } from './packedList';

/** Calls packed between two turns of the page: a segment holds tens of thousands. */
export const CALLS_A_TURN = 1024;

export interface ChunkTables {
  /** Where each call's chunks start in the chunk arrays, and one past the last call's. */
  first: Uint32Array;
  /** 1 for a call whose first chunk is its summary; the other chunks are transcript. */
  summary: Uint8Array;
  /** Each chunk's length in code points. */
  lengths: Uint32Array;
  /** Each chunk's number of terms. */
  termCounts: Uint32Array;
}

/** One call's chunk table. */
export interface CallChunks {
  summary: boolean;
  lengths: ArrayLike<number>;
  termCounts: ArrayLike<number>;
}

export const isSummary = (tables: ChunkTables, call: number, at: number): boolean =>
  at === 0 && tables.summary[call] === 1;

/** The tables of a single call. */
export function callTables(call: CallChunks): ChunkTables {
  const count = call.lengths.length;
  return {
    first: Uint32Array.of(0, count),
    summary: Uint8Array.of(call.summary ? 1 : 0),
    lengths: Uint32Array.from(call.lengths),
    termCounts: Uint32Array.from(call.termCounts),
  };
}

/**
 * Packs the tables, call after call: per call its chunk count and summary mark, then each chunk's numbers.
 * `breathe` is awaited every `CALLS_A_TURN` calls and between pieces of the text.
 */
export async function packTables(tables: ChunkTables, breathe: () => Promise<void>): Promise<string> {
  const out = new PackedWriter();
  const { first, summary, lengths, termCounts } = tables;
  for (let call = 0; call + 1 < first.length; call += 1) {
    if (call > 0 && call % CALLS_A_TURN === 0) await breathe();
    const from = first[call] as number;
    const to = first[call + 1] as number;
    out.put((to - from) * 2 + (summary[call] === 1 ? 1 : 0));
    for (let at = from; at < to; at += 1) {
      out.put(lengths[at] as number);
      out.put(termCounts[at] as number);
    }
  }
  return base64Text(out.view(), breathe);
}

/** The tables back, or nothing unless text[from … to) holds exactly `calls` calls of `chunks` chunks in all. */
export function unpackTables(
  text: string,
  calls: number,
  chunks: number,
  from = 0,
  to = text.length,
): ChunkTables | undefined {
  const bytes = decodeBase64(text, from, to);
  // No chunk takes less than two bytes.
  if (!bytes || chunks * 2 > bytes.length) return undefined;
  const reader = new PackedReader(bytes);
  const tables: ChunkTables = {
    first: new Uint32Array(calls + 1),
    summary: new Uint8Array(calls),
    lengths: new Uint32Array(chunks),
    termCounts: new Uint32Array(chunks),
  };
  let at = 0;
  for (let call = 0; call < calls; call += 1) {
    const head = reader.next();
    if (head < 0) return undefined;
    const count = Math.floor(head / 2);
    const summary = head % 2;
    if ((summary === 1 && count === 0) || at + count > chunks) return undefined;
    tables.first[call] = at;
    tables.summary[call] = summary;
    for (const end = at + count; at < end; at += 1) {
      const length = reader.next();
      const termCount = reader.next();
      if (length < 0 || termCount < 0) return undefined;
      tables.lengths[at] = length;
      tables.termCounts[at] = termCount;
    }
  }
  tables.first[calls] = at;
  return at === chunks && reader.done ? tables : undefined;
}
