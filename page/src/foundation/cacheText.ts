// Cache files are kept gzip-compressed, as base64 text. The large ones (the call heads, the chat's index)
// reach the page through its own scheme at about 30 MB/s here, several megabytes for a question; packed
// they are several times smaller, and the engine unpacks them far faster than they would arrive. The work
// goes in slices with a turn for the page between them. A file kept before (plain JSON) reads as it is.
import { fromBase64, toBase64 } from './base64';
import { giveWay, workSlices } from './giveWay';
import { textPieces } from './cacheWrites';

/** gzip's magic number and deflate method, as base64: where a packed file starts (never a JSON text). */
const PACKED = 'H4sI';
/** Characters (or bytes) handed to the engine's compressor at a time, so no slice holds the page long. */
const SLICE = 256 * 1024;
/**
 * Texts shorter than this are kept as they are: they arrive in a few milliseconds anyway (among them the
 * newest heads, which a start lists first), and each compressor holds a few hundred kilobytes until it is
 * collected (the chat's index is 257 files, most of them small).
 */
const PACK_FROM = 256 * 1024;

/** The text packed for the cache folder; as it is when short or where the engine cannot compress. */
export async function packCacheText(text: string | readonly string[]): Promise<string | readonly string[]> {
  const pieces = typeof text === 'string' ? [text] : text;
  const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (typeof CompressionStream !== 'function' || length < PACK_FROM) return text;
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
  return toBase64(joinBytes(await out));
}

/** The text of a cache file as read, unpacked when it was packed; a damaged packed file throws. */
export async function unpackCacheText(stored: string): Promise<string> {
  return (await unpackCachePieces(stored)).join('');
}

/**
 * The same text in the pieces it was unpacked in, in order, each decoded in a slice of its own: a large
 * cache (100,000 calls' heads are over 100 MB of text) is never decoded, or made one string, in one go.
 */
export async function unpackCachePieces(stored: string): Promise<string[]> {
  if (!stored.startsWith(PACKED)) return [stored];
  const bytes = fromBase64(stored);
  const stream = new DecompressionStream('gzip');
  const out = collect(stream.readable);
  const writer = stream.writable.getWriter();
  // A damaged file fails both sides: the failure is thrown from the writes or the reading.
  writer.closed.catch(() => undefined);
  for (let at = 0; at < bytes.length; at += SLICE) {
    await writer.write(bytes.subarray(at, at + SLICE));
    await giveWay();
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

/** Everything the stream gives; a failure is told when awaited, and never as an unhandled rejection. */
function collect(readable: ReadableStream<Uint8Array>): Promise<Uint8Array[]> {
  const chunks = readAll(readable);
  chunks.catch(() => undefined);
  return chunks;
}

async function readAll(readable: ReadableStream<Uint8Array>): Promise<Uint8Array[]> {
  const chunks: Uint8Array[] = [];
  const reader = readable.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return chunks;
    chunks.push(value);
  }
}

function joinBytes(chunks: readonly Uint8Array[]): Uint8Array {
  const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}
