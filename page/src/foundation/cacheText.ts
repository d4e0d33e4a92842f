// Cache files are kept gzip-compressed, as base64 text. The large ones (the call heads, the chat's index)
// reach the page through its own scheme at about 30 MB/s here, several megabytes for a question; packed
// they are several times smaller, and the engine unpacks them far faster than they would arrive. The work
// goes in slices with a turn for the page between them. A file kept before (plain JSON) reads as it is.
import { fromBase64, toBase64 } from './base64';
import { giveWay, workSlices } from './giveWay';
import { CACHE_PIECE, textPieces } from './cacheWrites';

/** gzip's magic number and deflate method, as base64: where a packed file starts (never a JSON text). */
const PACKED = 'H4sI';
/** Characters (or bytes) handed to the engine's compressor at a time, so no slice holds the page long. */
const SLICE = 256 * 1024;
/** Packed bytes unpacked at a time: at most a thousand times as many come out of them. */
const UNPACK_STEP = 8 * 1024;
/**
 * Texts shorter than this are kept as they are: they arrive in a few milliseconds anyway (among them the
 * newest heads, which a start lists first), and each compressor holds a few hundred kilobytes until it is
 * collected (the chat's index is 257 files, most of them small).
 */
const PACK_FROM = 256 * 1024;

/** Whatever the library, a cache file may hold this much (UTF-8 bytes, as unpacked). */
export const CACHE_FLOOR = 8 * 1024 * 1024;
/** Beyond it, this much a listed call: a head with long notes and a written summary is a few kilobytes. */
const CACHE_PER_CALL = 64 * 1024;
/** …and never more than this many times its stored text: real heads pack four to six times, repeated words 100. */
const CACHE_MOST_RATIO = 256;

/**
 * The most a cache file of `stored` characters may unpack to in a library of `calls` listed calls. A file
 * past it is spoiled (a gzip bomb unpacks a thousand times its size): it is refused before it is unpacked
 * further, and the caches are made again from the data folder.
 */
export function cacheBound(stored: number, calls: number): number {
  return Math.max(CACHE_FLOOR, Math.min(stored * CACHE_MOST_RATIO, calls * CACHE_PER_CALL));
}

/**
 * How many calls the library lists, for `cacheBound`: a number, or a promise of it while the calls folder is
 * being listed (waited for only once a file grows past the floor). Without it, only the ratio bounds a file.
 */
export type ListedCalls = number | Promise<number>;

/**
 * The head cache the program reads as it starts. It is always packed, however short: the program hands
 * out no head of a file that has not passed gzip's check sum, so a plain one would only be read again.
 */
export const PROGRAM_HEAD_CACHE = 'call-heads.json';

/**
 * The text packed for the cache folder; as it is when short (unless `always`) or where the engine cannot
 * compress.
 */
export async function packCacheText(
  text: string | readonly string[],
  always = false,
): Promise<string | readonly string[]> {
  const pieces = typeof text === 'string' ? [text] : text;
  const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (typeof CompressionStream !== 'function' || (length < PACK_FROM && !always)) return text;
  const stream = new CompressionStream('gzip');
  const out = collect(stream.readable);
  const writer = stream.writable.getWriter();
  writer.closed.catch(() => undefined);
  const encoder = new TextEncoder();
  for (const piece of pieces) {
    for (const slice of textPieces(piece, SLICE)) {
      await writer.write(encoder.encode(slice));
      await giveWay();
    }
  }
  await writer.close();
  return base64Pieces(await out);
}

/**
 * The bytes as base64 in pieces of a message's length (`CACHE_PIECE`), each encoded in a turn of its own:
 * 100,000 calls' heads pack to some 50 MB, which joined and encoded in one go made one long turn of the
 * page as the head cache was written after a first start. Each piece but the last is whole groups of three
 * bytes, so the pieces join into the one text.
 */
async function base64Pieces(chunks: readonly Uint8Array[]): Promise<string[]> {
  const room = new Uint8Array((CACHE_PIECE / 4) * 3);
  const pieces: string[] = [];
  let filled = 0;
  for (const chunk of chunks) {
    for (let at = 0; at < chunk.length;) {
      const taken = Math.min(room.length - filled, chunk.length - at);
      room.set(chunk.subarray(at, at + taken), filled);
      filled += taken;
      at += taken;
      if (filled === room.length) {
        if (pieces.length > 0) await giveWay();
        pieces.push(toBase64(room));
        filled = 0;
      }
    }
  }
  if (filled > 0 || pieces.length === 0) pieces.push(toBase64(room.subarray(0, filled)));
  return pieces;
}

/** The text of a cache file as read, unpacked when it was packed; a damaged or spoiled file throws. */
export async function unpackCacheText(stored: string, calls: ListedCalls = Infinity): Promise<string> {
  return (await unpackCachePieces(stored, calls)).join('');
}

/**
 * The same text in the pieces it was unpacked in, in order, each decoded in a slice of its own: a large
 * cache (100,000 calls' heads are over 100 MB of text) is never decoded, or made one string, in one go.
 */
export async function unpackCachePieces(stored: string, calls: ListedCalls = Infinity): Promise<string[]> {
  const most = lazyBound(stored.length, calls);
  if (!stored.startsWith(PACKED)) {
    if (stored.length > CACHE_FLOOR && stored.length > (await most())) throw new Error(SPOILED);
    return [stored];
  }
  const bytes = fromBase64(stored);
  const stream = new DecompressionStream('gzip');
  const out = collect(stream.readable, most);
  const writer = stream.writable.getWriter();
  // A damaged file fails both sides: the failure is thrown from the writes or the reading.
  writer.closed.catch(() => undefined);
  // A few kilobytes at a time: the engine unpacks each write whole before the reader sees any of it, and
  // a bomb's few hundred kilobytes would be hundreds of megabytes by then.
  for (let at = 0; at < bytes.length; at += UNPACK_STEP) {
    await writer.write(bytes.subarray(at, at + UNPACK_STEP));
    if ((at + UNPACK_STEP) % SLICE === 0) await giveWay();
  }
  await writer.close();
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const chunks = await out;
  const pieces: string[] = [];
  const slice = workSlices();
  for (let i = 0; i < chunks.length; i += 1) {
    pieces.push(decoder.decode(chunks[i], { stream: i < chunks.length - 1 }));
    await slice();
  }
  return pieces;
}

const SPOILED = 'The cache file holds more than the library can need.';

/** `cacheBound` for this file, the listed calls waited for only when first asked. */
function lazyBound(stored: number, calls: ListedCalls): () => Promise<number> {
  let bound: Promise<number> | undefined;
  return () => (bound ??= Promise.resolve(calls).then((count) => cacheBound(stored, count)));
}

/**
 * Everything the stream gives, up to `most()` bytes (asked once past the floor): past it the stream is
 * cancelled, so a bomb is never unpacked whole. A failure is told when awaited, and never as an unhandled
 * rejection.
 */
function collect(readable: ReadableStream<Uint8Array>, most?: () => Promise<number>): Promise<Uint8Array[]> {
  const chunks = readAll(readable, most);
  chunks.catch(() => undefined);
  return chunks;
}

async function readAll(readable: ReadableStream<Uint8Array>, most?: () => Promise<number>): Promise<Uint8Array[]> {
  const chunks: Uint8Array[] = [];
  const reader = readable.getReader();
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return chunks;
    total += value.length;
    if (most && total > CACHE_FLOOR && total > (await most())) {
      await reader.cancel(SPOILED).catch(() => undefined);
      throw new Error(SPOILED);
    }
    chunks.push(value);
  }
}
