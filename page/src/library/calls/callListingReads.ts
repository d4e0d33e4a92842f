// The reading behind every listing: each call folder's head from the head cache when its "call.json" still
// has the size and time the head was read at, else from the file. On a first start with a large library
// most heads are read from files: many to an answer where the adapter reads heads in one call (the read-
// ahead's batches), a few answers under way at once (the weight gate), each answer taken in a turn of its
// own, the newest calls first so the list only grows at its end, and the progress shown now and then.
import {
  callHead,
  type CallHead,
  callJsonPath,
  type CallRecord,
  CALLS_DIR,
  isSafeCallId,
  type JsonValue,
} from '../record';
import { giveWay, pageTurns, workSlices } from '../../foundation/giveWay';
import type { CallHeadText } from '../../foundation/adapterTypes';
import { settledStamp } from '../../foundation/fileStamps';
import type { FileStatEntry } from '../../foundation/records';
import type { CallFiles } from './callFiles';
import { sameStamp, type StampedHead } from './callHeadCache';
import type { HeadCacheFiles } from './callHeadCacheFiles';
import { callIn, ownCall } from './callRecords';
import { inWorkers, PARALLEL_READS, weightGate } from './parallelWork';
import { callFileValue, readCallHead } from './readCallFile';

/** Progress of reading call files that no cached head stands for, while the first list is built. */
export interface ReadProgress {
  done: number;
  total: number;
}

/**
 * How many call files one head read asks for, where the adapter reads heads in one call: the program has
 * most often read them ahead, and each answer costs a round trip through the shell's main thread.
 */
const HEAD_BATCH = 96;
/**
 * …or more of them while they are small (short calls). Each answer costs the page a share of its own besides
 * its heads: 100,000 short calls read in 1,536s took about a tenth less than in 512s. Since answers are parsed
 * one at a time, 1,024s took no longer than 1,536s and held the page up less often (each parse and the
 * reading of its heads is one pause).
 */
const HEAD_BATCH_BYTES = HEAD_BATCH * 128 * 1024;
const HEAD_BATCH_MOST = 1024;
/**
 * Heads asked for at once, at most (a batch always may go): each answer is parsed in a turn of its own
 * after the page's timers, so a few under way keep the page busy without holding it up. At 100,000 short
 * calls four answers under way took about 50 ms less than three, and six no less again, with longer pauses.
 */
const HEADS_IN_FLIGHT = 4 * HEAD_BATCH_MOST;
/**
 * …and twice as many for a library of `LARGE_PAGES_FROM` calls or more. An answer counts until the page has
 * parsed and read it, and its way from the program into the page (its text through the shell's main thread
 * into the engine) takes about as long as that parse: of four under way only about two were at the
 * program, which then waited for the page's next ask. At 100,000 short calls eight shortened the cold
 * start; a smaller library keeps four, as at 10,000 calls only its warm start (cached heads, 1,024 to a
 * batch) would reach the gate, with more of its heads in the page's memory at once.
 */
const HEADS_IN_FLIGHT_LARGE = 2 * HEADS_IN_FLIGHT;
/**
 * …but a reading of files starts with two batches' worth under way, and each answer come back lets as many
 * more go as it held, up to the cap above, so the large asks go out one or two at a time. The first answers
 * (small, their files' sizes unknown) come back together, and the eight large asks then made at once came
 * back together too, while the window's first drawing and first list were made: the engine made each
 * answer's 1.8 MB text into the page's string back to back, the longest pause of a cold start at 100,000
 * short calls (150–270 ms). The cached heads of a warm start keep the cap from the first: started the same
 * way, the warm start took longer.
 */
const HEADS_IN_FLIGHT_FIRST = 2 * HEAD_BATCH_MOST;
/**
 * Heads read from an answer in one turn of the page, at most: an answer of 1,024 short calls' heads read in
 * one turn held the page up as long again as its parse.
 */
const HEADS_A_TURN = 512;
/** How often the progress is shown anew while call files are read: each showing redraws the window. */
const PROGRESS_EVERY_MS = 250;
/**
 * Newly read calls join the list once they are three times as many as those listed (at least 50, at most
 * `LIST_JOIN_MOST` read from files, `LIST_STEP_MOST` cached), or every 2 s: a large library is not sorted and
 * drawn again for every few calls read, and each drawing of a longer list costs the page a pause, which grows
 * with the calls that join it (each joining call's day, key and place in the drawn list worked out: with
 * 16,384 at a time, 35–80 ms at 100,000 short calls, then the frame). The cached heads of a warm start keep
 * the larger steps: each drawing also costs the start its time.
 */
const LIST_AT_LEAST = 50;
const LIST_GROWTH = 3;
const LIST_EVERY_MS = 2000;
const LIST_JOIN_MOST = 8192;
/**
 * A first list of this many calls or more is read with the page's memory growing in large pages: its heads
 * take several hundred megabytes of fresh memory, and on a virtual machine each small page of it costs a
 * fault (at 100,000 short calls about 160,000 of them). Smaller libraries are left as they are: at 10,000
 * calls large pages cost more memory than they saved time.
 */
export const LARGE_PAGES_FROM = 30_000;
/**
 * Cached heads asked for at once: the program reads no file for them, and each answer costs the page a share
 * of its own besides its heads.
 */
const CACHED_BATCH = 2 * HEAD_BATCH_MOST;
/** Cached heads join the first list 4,096 at first, then twice as many each time, at most 16,384 at a time. */
const LIST_STEP_FIRST = 4096;
const LIST_STEP_MOST = 16_384;

/** What the reading asks of the library. */
export interface HeadSources {
  files: CallFiles;
  headCache: HeadCacheFiles;
  /** A call read whole, for an adapter that cannot read heads alone. */
  readCall(id: string): Promise<CallRecord | undefined>;
  setReading(progress: ReadProgress | undefined): void;
}

/** A reading while the first list is built, told how far it got and given the heads to list as they come. */
export interface FirstListPass {
  /** The calls folder is listed: about this many calls. */
  named(count: number): void;
  /** The cache is compared with the files: the list will hold this many calls. */
  counted(count: number): void;
  list(heads: CallHead[]): void;
}

export interface HeadsRead {
  heads: CallHead[];
  stamped: Map<string, StampedHead>;
  /** The calls whose files were read, rather than found in the cache. */
  reread: string[];
  /** Whether the cache no longer holds what was read. */
  changed: boolean;
}

/** The names of the calls folder's folders, or none when it cannot be listed. */
export function listCallFolders(files: CallFiles): Promise<string[]> {
  const listed = files.listFolders
    ? files.listFolders(CALLS_DIR)
    : files.listDir(CALLS_DIR).then((entries) => entries.filter((entry) => entry.isDir).map((entry) => entry.name));
  return listed.catch((): string[] => []);
}

/**
 * Every call folder's head: from the cache when its "call.json" still has the size and time the head
 * was read at, else from the file (a few at a time, with progress while the first list is built). A large
 * library's first list is read in large pages, asked for once the folder is listed and no longer once read.
 */
export async function readAllHeads(
  sources: HeadSources,
  pass: FirstListPass | undefined,
  listing: Promise<string[]> = listCallFolders(sources.files),
): Promise<HeadsRead> {
  const { files } = sources;
  const grow = (wanted: boolean): void => void files.growInLargePages?.(wanted).catch(() => undefined);
  const large =
    pass && files.growInLargePages
      ? listing.then(
          (folders) => folders.length >= LARGE_PAGES_FROM,
          () => false,
        )
      : Promise.resolve(false);
  void large.then((yes) => yes && grow(true));
  try {
    return await readEveryHead(sources, pass, listing);
  } finally {
    if (await large) grow(false);
  }
}

async function readEveryHead(
  sources: HeadSources,
  pass: FirstListPass | undefined,
  listing: Promise<string[]>,
): Promise<HeadsRead> {
  const { files, headCache } = sources;
  const partial = pass && ((heads: CallHead[]): void => pass.list(heads));
  // The cache is read while the folder is listed, and parsed while the call files are looked at; unless the
  // program reads it as it starts, when its heads come with the reads of the files they stand for (each
  // only while its file is unchanged): the page then reads no cache, looks at no file first and reads at
  // once, the program's answers waiting for the cache while it is still being read.
  const naming = listing.then(callFolderNames);
  const viaProgram = !headCache.stamped && headCache.programReads();
  const cacheText =
    headCache.stamped || viaProgram ? undefined : headCache.readText(naming.then((names) => names.length));
  // Without a cache there is nothing to compare with: the heads' reader stamps each file as it reads it.
  const mayCompare = async () =>
    files.readCallHeads === undefined ||
    (headCache.stamped ? headCache.stamped.size > 0 : (await cacheText) !== undefined);
  // When the files were looked at: a stamp taken within a clock step of its file's last change is not kept.
  let statAt = Date.now();
  const stamping = Promise.all([naming, mayCompare()]).then(([names, compare]) => {
    statAt = Date.now();
    return compare ? files.stat(names.map(callJsonPath)).catch((): (FileStatEntry | undefined)[] => []) : undefined;
  });
  if (pass) void naming.then((names) => pass.named(names.length));
  let manyCalls = false;
  void naming.then((listed) => (manyCalls = listed.length >= LARGE_PAGES_FROM));
  const inFlightMost = (): number => (manyCalls ? HEADS_IN_FLIGHT_LARGE : HEADS_IN_FLIGHT);
  const cachedInFlight = weightGate(inFlightMost);
  // The heads read from files come back so far: the weight under way grows with them.
  let cameBack = 0;
  const inFlight = weightGate(() => Math.min(HEADS_IN_FLIGHT_FIRST + cameBack, inFlightMost()));

  const stamped = new Map<string, StampedHead>();
  const heads: CallHead[] = [];
  let unlisted: CallHead[] = [];
  let listedAt = Date.now();
  let listedCount = 0;
  // Batches are now and then answered out of turn: their heads join the list in the order they were
  // asked for (the newest first), so that the list only grows at its end.
  const answered = new Map<number, CallHead[]>();
  let asked = 0;
  let toList = 0;
  const joinList = (turn: number, batch: CallHead[], now: number, most: number): void => {
    answered.set(turn, batch);
    for (let next = answered.get(toList); next; next = answered.get(toList)) {
      answered.delete(toList++);
      for (const head of next) unlisted.push(head);
    }
    if (
      partial &&
      (unlisted.length >= Math.min(most, Math.max(LIST_AT_LEAST, LIST_GROWTH * listedCount)) ||
        now - listedAt >= LIST_EVERY_MS)
    ) {
      listedAt = now;
      listedCount += unlisted.length;
      partial(unlisted);
      unlisted = [];
    }
  };
  // The heads the program took from the head cache (kept under their stamps).
  let cachedKept = 0;
  // Where the program read the head cache, its heads are taken first, the newest first, while the calls
  // folder is still being listed and its listing parsed: the page's first list waits for neither. Only the
  // listed calls they leave out are read after them.
  const delivered = new Set<string>();
  const readCached =
    viaProgram && files.readCachedHeads
      ? (most: number) => files.readCachedHeads?.(most) ?? Promise.resolve([])
      : undefined;
  let cachedLeft = readCached !== undefined;
  const takingCached = inWorkers(readCached ? PARALLEL_READS : 0, async () => {
    while (readCached && cachedLeft) {
      const turn = asked++;
      await cachedInFlight.enter(CACHED_BATCH);
      const readAt = Date.now();
      const read = cachedLeft
        ? await readCached(CACHED_BATCH)
            .catch(() => [])
            .finally(() => cachedInFlight.leave(CACHED_BATCH))
        : (cachedInFlight.leave(CACHED_BATCH), []);
      if (read.length === 0) cachedLeft = false;
      const batch: CallHead[] = [];
      for (let at = 0; at < read.length; at += HEADS_A_TURN) {
        await pageTurns(() => {
          for (const { name, head: value, summary, stamp } of read.slice(at, at + HEADS_A_TURN)) {
            if (!isSafeCallId(name) || delivered.has(name)) continue;
            const head = ownCall(name, () => readCallHead(value as JsonValue, summary));
            // A head refused here is read from its file with the calls the listing holds besides.
            if (!head) continue;
            delivered.add(name);
            heads.push(head);
            batch.push(head);
            if (settledStamp(stamp, readAt)) {
              stamped.set(name, { stamp, head });
              cachedKept += 1;
            }
          }
        });
      }
      joinList(turn, batch, Date.now(), LIST_STEP_MOST);
    }
  });
  const [known, names] = await Promise.all([headCache.stamped ?? headCache.parse(cacheText), naming]);
  const stampedByReader = known.size === 0 && files.readCallHeads !== undefined;
  // Without stamps nothing can be vouched for: every file is read and nothing is cached.
  const stamps = stampedByReader ? [] : ((await stamping) ?? []);

  await takingCached;
  const fromCache: CallHead[] = [];
  const toRead: { name: string; stamp: FileStatEntry | undefined }[] = [];
  const slice = workSlices();
  for (let i = 0; i < names.length; i += 1) {
    // A large library is compared in slices, with turns for the page between them.
    if (i % 1024 === 1023) await slice();
    const name = names[i] as string;
    if (delivered.has(name)) continue;
    const stamp = stamps[i];
    if (stamps.length > 0 && stamp === undefined) continue; // no "call.json" in this folder
    const cached = known.get(name);
    if (stamp && cached && sameStamp(cached.stamp, stamp)) {
      stamped.set(name, cached);
      fromCache.push(cached.head);
    } else {
      toRead.push({ name, stamp });
    }
  }
  // The folder is listed in name order, and a call's id begins with its date: read from the end, the
  // newest calls (the first rows) come first, and the list grows at its end; so are the cached heads.
  toRead.reverse();
  fromCache.reverse();
  if (pass) {
    pass.counted(heads.length + fromCache.length + toRead.length);
    await listInSteps(fromCache, pass.list);
  }

  for (const head of fromCache) heads.push(head);
  const progress = partial && toRead.length > 0 ? { done: 0, total: toRead.length } : undefined;
  let shown = Date.now();
  if (delivered.size === 0) listedAt = shown;
  listedCount += fromCache.length;
  const nextBatch = files.readCallHeads ? headBatches(toRead) : singly(toRead);
  // The calls read from their files (those with a head among them).
  const reread: string[] = [];
  let fromFiles = 0;
  const reading = inWorkers(PARALLEL_READS, async () => {
    for (let items = nextBatch(); items.length > 0; items = nextBatch()) {
      const turn = asked++;
      await inFlight.enter(items.length);
      const readAt = Date.now();
      const read = await readHeads(
        sources,
        items.map((item) => item.name),
      ).finally(() => {
        cameBack += items.length;
        inFlight.leave(items.length);
      });
      const batch: CallHead[] = [];
      items.forEach((item, i) => {
        const { head, stamp: readStamp, cached } = read[i] ?? {};
        if (!cached) reread.push(item.name);
        if (!head) return;
        if (!cached) fromFiles += 1;
        heads.push(head);
        batch.push(head);
        // A head read without a stamp of its own is vouched for by the stamp taken before it was read.
        const stamp = readStamp ?? item.stamp;
        if (stamp && settledStamp(stamp, readStamp ? readAt : statAt)) {
          stamped.set(item.name, { stamp, head });
          if (cached) cachedKept += 1;
        }
      });
      nextBatch.read(read);
      const now = Date.now();
      joinList(turn, batch, now, LIST_JOIN_MOST);
      if (progress) {
        progress.done += items.length;
        if (now - shown >= PROGRESS_EVERY_MS) {
          shown = now;
          sources.setReading({ ...progress });
        }
      }
    }
  });
  // The first files are asked for before the progress is drawn, which takes the page a while.
  sources.setReading(progress);
  await reading;
  // The last calls read join the list as the progress goes, in one drawing, and in a turn of their own, so
  // that the final merge finds them listed.
  const lastListed = partial !== undefined && unlisted.length > 0;
  if (lastListed) partial?.(unlisted);
  sources.setReading(undefined);
  if (lastListed) await giveWay();
  // The cache the program read holds what was read when every head came from it and it held no other (a
  // folder without a readable call is in neither). Asked once every call is read: the program then lets go
  // of what it holds of the cache.
  const held = viaProgram ? await headCache.programHeads() : undefined;
  const changed = viaProgram
    ? fromFiles > 0 || cachedKept !== (held ?? 0)
    : toRead.length > 0 || stamped.size !== known.size;
  return { heads, stamped, reread, changed };
}

/**
 * The heads of the calls of these folders, in one read where the adapter can, each with its file's stamp
 * when read so; each nothing when its folder holds no readable call of that id.
 */
async function readHeads(sources: HeadSources, ids: string[]): Promise<HeadRead[]> {
  const files = sources.files;
  if (files.readCallHeads) {
    try {
      const read = await files.readCallHeads(ids.map(callJsonPath));
      const heads: HeadRead[] = [];
      // A part at a time, each in one of the page's turns, taken in turn with the answers' parses.
      for (let at = 0; at < ids.length; at += HEADS_A_TURN) {
        await pageTurns(() => {
          for (let i = at; i < Math.min(ids.length, at + HEADS_A_TURN); i += 1)
            heads.push(headRead(ids[i] as string, read[i]));
        });
      }
      await readRefusedAgain(sources, ids, heads);
      return heads;
    } catch {
      // Each file is read whole instead.
    }
  }
  return Promise.all(
    ids.map(async (id) => {
      const record = await sources.readCall(id);
      return { head: record && callHead(record) };
    }),
  );
}

/**
 * The calls whose head the program took from the head cache and the page refused (a damaged entry that
 * still matched its file's stamp), read from their files: the program hands a cached head out once, so
 * asked again it reads the file; a head it hands out from the cache again is passed over for the whole file.
 */
async function readRefusedAgain(sources: HeadSources, ids: string[], heads: HeadRead[]): Promise<void> {
  const refused = heads.flatMap((read, i) => (read.cached && !read.head ? [i] : []));
  if (refused.length === 0) return;
  const files = sources.files;
  const asked = files.readCallHeads?.(refused.map((i) => callJsonPath(ids[i] as string)));
  const again = await (asked ?? Promise.resolve([])).catch((): (CallHeadText | undefined)[] => []);
  await Promise.all(
    refused.map(async (i, k) => {
      const id = ids[i] as string;
      const file = again[k];
      if (file && !file.cached) {
        heads[i] = headRead(id, file);
        return;
      }
      const record = await sources.readCall(id);
      heads[i] = { head: record && callHead(record) };
    }),
  );
}

/** A call's head as the program's reader gave it. */
function headRead(id: string, file: CallHeadText | undefined): HeadRead {
  if (!file) return {};
  const head =
    'text' in file
      ? callIn(id, file.text, parseHeadText)
      : ownCall(id, () => readCallHead(file.head as JsonValue, file.summary));
  return file.cached ? { head, stamp: file.stamp, cached: file.cached } : { head, stamp: file.stamp };
}

/**
 * Heads joining a first list a part at a time, each part drawn in a turn of its own: the whole of a large
 * cache listed at once held the page up for as long as the longer list took to draw.
 */
async function listInSteps(heads: CallHead[], partial: (heads: CallHead[]) => void): Promise<void> {
  // No step without heads: even an empty one takes the place of the newest heads listed from their own file,
  // and the heads read later would then be merged into the whole list at every step, not added to its end.
  if (heads.length === 0) return;
  let step = LIST_STEP_FIRST;
  for (let at = 0; ; step = Math.min(2 * step, LIST_STEP_MOST)) {
    const part = at === 0 && heads.length <= step ? heads : heads.slice(at, at + step);
    partial(part);
    at += part.length;
    if (at >= heads.length) return;
    // After the part's drawing, which waits in the page's turns.
    await pageTurns(() => undefined);
  }
}

/** The names of the listed folders that can hold a call, in the listing's order: a library lists thousands, looked at in slices. */
async function callFolderNames(folders: string[]): Promise<string[]> {
  const names: string[] = [];
  const slice = workSlices();
  for (let i = 0; i < folders.length; i += 1) {
    if (i % 1024 === 1023) await slice();
    const name = folders[i] as string;
    if (isSafeCallId(name)) names.push(name);
  }
  return names;
}

/** A call's head, and its file's stamp as read when the reader gives it. */
interface HeadRead {
  head?: CallHead | undefined;
  stamp?: FileStatEntry;
  /** Taken from the program's reading of the head cache. */
  cached?: true;
}

/** A head's text, its lines cut. */
function parseHeadText(text: string): CallHead {
  return readCallHead(callFileValue(text));
}

/** The next files to read, in batches for one head read each; told what each batch read. */
interface Batches<T> {
  (): T[];
  read(read: HeadRead[]): void;
}

/**
 * The files to read in batches for one head read each: a round trip costs about as much as reading a short
 * call, so small files go many at a time. A file of unknown size counts as long as those read so far, or
 * as a long call before any was read; a head the program took from the head cache counts as none, so a
 * start with the cache asks for long calls' heads as many at a time as short ones'.
 */
function headBatches<T extends { stamp: FileStatEntry | undefined }>(items: T[]): Batches<T> {
  let next = 0;
  let readBytes = 0;
  let readFiles = 0;
  const size = (item: T): number =>
    item.stamp?.size ?? (readFiles > 0 ? readBytes / readFiles : HEAD_BATCH_BYTES / HEAD_BATCH);
  const batch = (): T[] => {
    const out: T[] = [];
    let bytes = 0;
    while (next < items.length && bytes < HEAD_BATCH_BYTES && out.length < HEAD_BATCH_MOST) {
      const item = items[next++] as T;
      out.push(item);
      bytes += size(item);
    }
    return out;
  };
  batch.read = (read: HeadRead[]): void => {
    for (const { stamp, cached } of read) {
      if (!stamp) continue;
      // A head the program took from the head cache cost it no read of its file, however long the call.
      if (!cached) readBytes += stamp.size;
      readFiles += 1;
    }
  };
  return batch;
}

/** One file at a time. */
function singly<T>(items: T[]): Batches<T> {
  let next = 0;
  const batch = (): T[] => (next < items.length ? [items[next++] as T] : []);
  batch.read = (): void => {};
  return batch;
}
