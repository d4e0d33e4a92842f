// The heads of the saved calls as last read, kept in the program's cache folder (never the data folder)
// so that a start reads only the call files that changed. Each head is keyed by its "call.json"'s size,
// modification time and change time: a file changed by hand, by the backup or by another copy of Norvu no
// longer matches and is read again, also when its modification time was put back. Only stamps taken well
// after their file's last change are kept (see fileStamps.ts). Each entry carries a check of its stamp and
// call, so that a changed entry is read from its file rather than listed. The cache is only a cache: a
// missing or broken one costs a full read.
import type { FileStatEntry } from '../../foundation/records';
export { sameStamp } from '../../foundation/fileStamps';
import { CACHE_PIECE } from '../../foundation/cacheWrites';
import { type ListedCalls, PROGRAM_HEAD_CACHE } from '../../foundation/cacheText';
import { workSlices } from '../../foundation/giveWay';
import { textHash } from '../../foundation/textHash';
import { insertInOrder } from '../../foundation/sortedList';
import { type CallHead, isSafeCallId, type JsonValue } from '../record';
import { readCallHead } from './readCallFile';
import { callJson } from './serializeCall';

export const HEADS_CACHE_FILE = PROGRAM_HEAD_CACHE;
/**
 * The newest heads again, in a small file of the same form: a start lists them (once their files still
 * match) before the whole cache is read and every call file checked, so Home's first rows do not wait
 * for the size of the library.
 */
export const RECENT_HEADS_FILE = 'call-heads-recent.json';
/** More than a tall window's first screen of rows. */
export const RECENT_HEADS = 64;
const VERSION = 1;
// A head a line: a start parses the heads one by one, between which the page keeps answering, rather
// than the whole file in one piece. The file is still one JSON document.
const HEADER = `{"version":${VERSION},"heads":[\n`;
const FOOTER = '\n]}';
const SEPARATOR = ',\n';

export interface HeadCacheFiles {
  readCache(name: string, calls?: ListedCalls): Promise<string | undefined>;
  writeCache(name: string, text: string | readonly string[]): Promise<void>;
}

export interface StampedHead {
  /** The size and modification time of "call.json" when the head was read from it. */
  stamp: FileStatEntry;
  head: CallHead;
}

const isCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

/**
 * The cached heads by call id; whatever cannot be read is left out (its call is read from its file). The
 * text may come in pieces (as a large cache is unpacked), cut anywhere.
 */
export async function parseHeadCache(text: string | readonly string[] | undefined): Promise<Map<string, StampedHead>> {
  return (await readHeadCache(text)).heads;
}

/** The cached heads, and how many entries were left out (a cache holding any is to be written again). */
export async function readHeadCache(
  text: string | readonly string[] | undefined,
): Promise<{ heads: Map<string, StampedHead>; refused: number }> {
  const heads = new Map<string, StampedHead>();
  let refused = 0;
  if (text === undefined) return { heads, refused };
  const pieces = typeof text === 'string' ? [text] : text;
  const entries = inLines(pieces) ? entryLines(pieces) : wholeEntries(pieces.join(''));
  if (!entries) return { heads, refused: 1 };
  const slice = workSlices();
  for (const entry of entries) {
    await slice();
    const stamped = stampedHead(entry);
    if (stamped) heads.set(stamped.head.id, stamped);
    else refused += 1;
  }
  return { heads, refused };
}

/** Whether the text is written a head a line (its first and last pieces hold the whole header and footer). */
function inLines(pieces: readonly string[]): boolean {
  const first = pieces[0] ?? '';
  const last = pieces[pieces.length - 1] ?? '';
  return pieces.length === 1
    ? first.length >= HEADER.length + FOOTER.length && first.startsWith(HEADER) && first.endsWith(FOOTER)
    : first.startsWith(HEADER) && last.endsWith(FOOTER);
}

/**
 * The entries of a cache written a head a line, each still text, found as they are asked for: parsed
 * one by one, and never all split at once. An entry may run on from one piece into the next.
 */
function* entryLines(pieces: readonly string[]): Generator<string> {
  let rest = '';
  for (let i = 0; i < pieces.length; i += 1) {
    let piece = pieces[i] as string;
    if (i === pieces.length - 1) piece = piece.slice(0, piece.length - FOOTER.length);
    if (i === 0) piece = piece.slice(HEADER.length);
    const text = rest + piece;
    let at = 0;
    for (let end = text.indexOf(SEPARATOR); end !== -1; end = text.indexOf(SEPARATOR, at)) {
      yield text.slice(at, end);
      at = end + SEPARATOR.length;
    }
    rest = text.slice(at);
  }
  if (rest !== '') yield rest;
}

/** The entries of a cache in any other JSON layout (an older one, or one reformatted by hand). */
function wholeEntries(text: string): unknown[] | undefined {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null) return undefined;
  const { version, heads: entries } = value as { version?: unknown; heads?: unknown };
  return version === VERSION && Array.isArray(entries) ? (entries as unknown[]) : undefined;
}

/**
 * An entry's check: its stamp and its call as JSON text. The call is written as `JSON.stringify` gives it,
 * so parsed and given again it is the same text: a changed value changes the check.
 */
function entryCheck(size: number, modifiedMs: number, changedMs: number | undefined, call: string): string {
  return textHash(`${size},${modifiedMs},${changedMs ?? ''},${call}`).toString(36);
}

function stampedHead(entry: unknown): StampedHead | undefined {
  try {
    const value: unknown = typeof entry === 'string' ? JSON.parse(entry) : entry;
    if (typeof value !== 'object' || value === null) return undefined;
    const { size, modifiedMs, changedMs, call, check } = value as Record<string, unknown>;
    if (!isCount(size) || !isCount(modifiedMs) || (changedMs !== undefined && !isCount(changedMs))) return undefined;
    // An entry that does not hold what it was written with (a changed bit, or another writer's) is left out.
    if (check !== entryCheck(size, modifiedMs, changedMs, JSON.stringify(call))) return undefined;
    const head = readCallHead(call as JsonValue);
    const stamp = changedMs === undefined ? { size, modifiedMs } : { size, modifiedMs, changedMs };
    return isSafeCallId(head.id) ? { stamp, head } : undefined;
  } catch {
    // An entry that is not a call is read again from its file.
    return undefined;
  }
}

/** The cache file's text: each head in the call file's own members (compact), so it reads back exactly as the file would. */
export async function headCacheText(heads: Iterable<StampedHead>): Promise<string> {
  return (await headCachePieces(heads)).join('');
}

/** The same text in pieces of about `size` characters, in order: a large cache is never one string in the page. */
export async function headCachePieces(
  heads: Iterable<StampedHead>,
  size = CACHE_PIECE,
  slice: () => Promise<void> = workSlices(),
): Promise<string[]> {
  const pieces: string[] = [];
  let piece: string[] = [HEADER];
  let length = HEADER.length;
  let first = true;
  for (const { stamp, head } of heads) {
    await slice();
    const call = JSON.stringify(callJson({ ...head, lines: [], suggestions: [] }));
    const changed = stamp.changedMs === undefined ? '' : `,"changedMs":${stamp.changedMs}`;
    const check = entryCheck(stamp.size, stamp.modifiedMs, stamp.changedMs, call);
    const entry = `${first ? '' : SEPARATOR}{"size":${stamp.size},"modifiedMs":${stamp.modifiedMs}${changed},"call":${call},"check":"${check}"}`;
    first = false;
    piece.push(entry);
    length += entry.length;
    if (length >= size) {
      pieces.push(piece.join(''));
      piece = [];
      length = 0;
    }
  }
  piece.push(FOOTER);
  pieces.push(piece.join(''));
  return pieces;
}

/** The `count` first heads in the list's order, without sorting them all. */
export function firstHeads(
  heads: Iterable<StampedHead>,
  order: (a: CallHead, b: CallHead) => number,
  count = RECENT_HEADS,
): StampedHead[] {
  const kept: StampedHead[] = [];
  const byHead = (a: StampedHead, b: StampedHead) => order(a.head, b.head);
  for (const item of heads) {
    const last = kept[kept.length - 1];
    if (kept.length === count && last && byHead(item, last) >= 0) continue;
    insertInOrder(kept, item, byHead);
    if (kept.length > count) kept.pop();
  }
  return kept;
}
