// The head cache on disk and in memory: every call's head as read from its "call.json", with the size and
// time that file had then, so that a start reads only the files that changed; and a small file of the
// newest heads, so that the first rows are drawn before the whole cache is read. The file format is in
// callHeadCache.ts; what is written here is only ever a cache: a cache that cannot be read or written
// means the call files are read instead.
import type { CallHead } from '../record';
import { callJsonPath } from '../record';
import type { FileStatEntry } from '../../foundation/records';
import type { CallFiles } from './callFiles';
import {
  firstHeads,
  HEADS_CACHE_FILE,
  headCachePieces,
  headCacheText,
  parseHeadCache,
  RECENT_HEADS,
  RECENT_HEADS_FILE,
  readHeadCache,
  sameStamp,
  type StampedHead,
} from './callHeadCache';
import { newestFirst } from './callOrder';
import { workSlices } from '../../foundation/giveWay';

/** A call moved to the trash leaves the head cache this long after the last such move. */
export const HEAD_CACHE_AFTER_TRASH_MS = 60_000;

/** Resolves once the page's work that writing the head cache gives way to is done (the chat's questions). */
export type GiveWayTo = () => Promise<void>;

export class HeadCacheFiles {
  /** The heads as read from their files, with the file stamps they were read at; undefined until the cache is read. */
  stamped: Map<string, StampedHead> | undefined;
  /** Set when the start found no readable file of the newest heads: it is written with the list. */
  private recentUnread = false;
  /** The head cache's next write, due a while after a call was moved to the trash. */
  private headCacheWrite: ReturnType<typeof setTimeout> | undefined;

  /**
   * What the writes wait for before each step. A start after a few calls changed writes the whole cache
   * (100,000 heads made into text, packed and handed to the program) just as a question may be asked, and
   * the two shared the page: the question is what the user waits for.
   */
  giveWayTo: GiveWayTo = () => Promise.resolve();

  constructor(private readonly files: CallFiles) {}

  /** The size and time of the "call.json" a listed head was read from, while the list shows it as it was read. */
  stampOf(head: CallHead): FileStatEntry | undefined {
    const kept = this.stamped?.get(head.id);
    return kept && kept.head === head ? kept.stamp : undefined;
  }

  /** The head cache's text, in pieces where the adapter gives them; nothing when there is none or it cannot be read. */
  async readText(calls: Promise<number>): Promise<string | readonly string[] | undefined> {
    try {
      const files = this.files;
      return await (files.readCachePieces
        ? files.readCachePieces(HEADS_CACHE_FILE, calls)
        : files.readCache?.(HEADS_CACHE_FILE, calls));
    } catch {
      return undefined;
    }
  }

  /** Whether the program reads the head cache as it starts, to hand its heads out as the call files are read. */
  programReads(): boolean {
    return this.files.readCallHeads !== undefined && this.files.cachedHeads !== undefined;
  }

  /**
   * How many heads the program took from the head cache as it started; nothing where it did not (no readable
   * cache, or a failure). Asked once every listed call is read: the program then lets go of the heads it
   * still holds.
   */
  async programHeads(): Promise<number | undefined> {
    try {
      return this.programReads() ? await this.files.cachedHeads?.() : undefined;
    } catch {
      return undefined;
    }
  }

  async parse(text: Promise<string | readonly string[] | undefined> | undefined): Promise<Map<string, StampedHead>> {
    try {
      return await parseHeadCache(await text);
    } catch {
      return new Map();
    }
  }

  /**
   * The newest cached heads whose call files still have the size and time they were read at. Read also where
   * the program reads the head cache: its first answer comes only once the calls folder is listed, and without
   * these heads Home's first rows at 100,000 calls came about a second later.
   */
  async recentHeads(): Promise<CallHead[]> {
    if (!this.files.readCache) return [];
    try {
      const read = await readHeadCache(await this.files.readCache(RECENT_HEADS_FILE, RECENT_HEADS));
      const recent = [...read.heads.values()];
      // A file with an entry left out (damaged, or another writer's) is written again with the list.
      this.recentUnread = recent.length === 0 || read.refused > 0;
      if (recent.length === 0) return [];
      const stamps = await this.files.stat(recent.map(({ head }) => callJsonPath(head.id)));
      return recent.flatMap(({ stamp, head }, i) => {
        const now = stamps[i];
        return now && sameStamp(now, stamp) ? [head] : [];
      });
    } catch {
      this.recentUnread = true;
      return [];
    }
  }

  /** The last write of the cache files, settled once they are written (or could not be). */
  written: Promise<void> = Promise.resolve();

  /** Keeps the heads a whole listing read, and writes them when they changed or the newest heads' file is missing. */
  keep(stamped: Map<string, StampedHead>, changed: boolean): void {
    this.stamped = stamped;
    if (changed || this.recentUnread) this.writeAfterOthers();
  }

  /** A call left the library: it leaves the cache a while later, once for calls trashed one after another. */
  forget(id: string): void {
    if (!this.stamped?.delete(id)) return;
    if (this.headCacheWrite !== undefined) clearTimeout(this.headCacheWrite);
    this.headCacheWrite = setTimeout(() => {
      this.headCacheWrite = undefined;
      this.writeAfterOthers();
    }, HEAD_CACHE_AFTER_TRASH_MS);
  }

  /**
   * Writes the heads kept when the writes before are done: a write held back while a question is answered
   * still comes, and one asked later never lands before it.
   */
  private writeAfterOthers(): void {
    this.recentUnread = false;
    if (this.headCacheWrite !== undefined) clearTimeout(this.headCacheWrite);
    this.headCacheWrite = undefined;
    this.written = this.written.then(() => this.write());
  }

  /** Writes the heads kept as they are when it begins, giving way before each step. */
  private async write(): Promise<void> {
    try {
      if (!this.files.writeCache) return;
      const slice = workSlices();
      const step = async (): Promise<void> => {
        await slice();
        await this.giveWayTo();
      };
      await this.giveWayTo();
      const stamped = this.stamped;
      if (!stamped) return;
      const pieces = await headCachePieces(stamped.values(), undefined, step);
      await this.giveWayTo();
      await this.files.writeCache(HEADS_CACHE_FILE, pieces);
      await this.giveWayTo();
      await this.files.writeCache(RECENT_HEADS_FILE, await headCacheText(firstHeads(stamped.values(), newestFirst)));
    } catch {
      // Only a cache: the next start reads the files instead.
    }
  }
}
