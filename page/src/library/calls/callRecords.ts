// Reading calls whole: the record of a listed call from the write road's own copy, the few kept in memory,
// or its "call.json" read again (once however many ask at the same time); and the size past which a call
// file is not read into the page at all.
import { type CallHead, callJsonPath, type CallRecord, isWholeRecord } from '../record';
import type { FileStatEntry } from '../../foundation/records';
import type { Paced } from '../../foundation/giveWay';
import type { CallFiles } from './callFiles';
import { CallRecordCache } from './callRecordCache';
import { inParallel, PARALLEL_READS } from './parallelWork';
import { parseCallFile } from './readCallFile';
import type { ListedCalls } from './listedCalls';

/**
 * The largest call file read whole into the page. A ten-hour call's file is a few megabytes; one of 20 MB
 * held every window up for seconds (the four views share one web process). A larger call is listed from its
 * head, and its page tells where its file is instead.
 */
export const CALL_FILE_MOST = 16 * 1024 * 1024;

/** What the record reads ask of the rest of the library. */
export interface RecordSources {
  /** The head's file stamp as it was listed, if the list shows the head as it was read. */
  stampOf(head: CallHead): FileStatEntry | undefined;
  /** The record the write road holds for the call (an edit not yet on disk, or the last one written). */
  unwritten(id: string): CallRecord | undefined;
  /** Counts every write: a record read while one ran may be older than the file. */
  writes(): number;
  changed(): void;
}

export class CallRecords {
  private readonly wholeCalls = new CallRecordCache();
  private readonly loading = new Map<string, Promise<CallRecord | undefined>>();
  /** Calls whose file was found larger than `CALL_FILE_MOST` when it was to be read, with its size. */
  private readonly oversized = new Map<string, number>();

  constructor(
    private readonly files: CallFiles,
    private readonly list: ListedCalls,
    private readonly sources: RecordSources,
  ) {}

  /** The call whole when it is in memory now (an edit, a recent use), without reading anything. */
  loaded(id: string): CallRecord | undefined {
    const known = this.sources.unwritten(id) ?? this.wholeCalls.get(id);
    if (known) return known;
    const listed = this.list.listed(id);
    return listed && isWholeRecord(listed) ? listed : undefined;
  }

  /**
   * The call whole: an edit not yet on disk, the record its queue last wrote, a recently used one, or
   * its file read again. `keep` puts a record read from disk among the recently used.
   */
  whole(id: string, keep: boolean): Promise<CallRecord | undefined> {
    const known = this.loaded(id);
    if (known) return Promise.resolve(known);
    const running = this.loading.get(id);
    if (running) return running;
    const revision = this.sources.writes();
    const load = this.read(id).then((record) => {
      if (this.loading.get(id) === load) this.loading.delete(id);
      // A write that ran meanwhile may have put a newer record on disk than the one read.
      if (record && keep && revision === this.sources.writes()) this.wholeCalls.set(record);
      return record;
    });
    this.loading.set(id, load);
    return load;
  }

  /**
   * The given listed calls whole, in their order, read a few at a time without filling the recent-use cache;
   * each file read run through `pace` when given.
   */
  async records(heads: readonly CallHead[], pace?: Paced): Promise<CallRecord[]> {
    const out: (CallRecord | undefined)[] = new Array(heads.length);
    await inParallel(heads.length, PARALLEL_READS, async (i) => {
      const head = heads[i];
      if (!head || !this.list.call(head.id)) return;
      const read = () => this.whole(head.id, false);
      // A call in memory is read from nothing: it is not paced.
      out[i] = this.loaded(head.id) ?? (await (pace ? pace(read) : read()));
    });
    return out.filter((r): r is CallRecord => r !== undefined);
  }

  /** Keeps a record just written or published among the recently used. */
  keep(record: CallRecord): void {
    this.wholeCalls.set(record);
  }

  /** Forgets the kept record: its file changed or is gone. */
  forget(id: string): void {
    this.wholeCalls.delete(id);
  }

  /** The call in its folder, or nothing when the folder holds no readable call of that id. */
  async read(id: string): Promise<CallRecord | undefined> {
    try {
      if (await this.tooLargeToRead(id)) return undefined;
      // The reader refuses a file past the bound as it is when read: one that grew since it was listed too.
      return callIn(id, await this.files.readText(callJsonPath(id), CALL_FILE_MOST), parseCallFile);
    } catch {
      await this.tooLargeToRead(id, true).catch(() => undefined);
      return undefined;
    }
  }

  /** The size of the call's file when it is too large to be read whole here (`CALL_FILE_MOST`), else nothing. */
  tooLargeSize(id: string): number | undefined {
    const head = this.list.listed(id);
    const size = this.oversized.get(id) ?? (head && this.sources.stampOf(head)?.size);
    return size !== undefined && size > CALL_FILE_MOST ? size : undefined;
  }

  /**
   * Whether the call's file is too large to read whole, by the size it was listed with, else (or when `now`)
   * as it is now.
   */
  private async tooLargeToRead(id: string, now = false): Promise<boolean> {
    const head = this.list.listed(id);
    const listed = now ? undefined : head && this.sources.stampOf(head)?.size;
    const size = listed ?? (await this.files.stat([callJsonPath(id)]))[0]?.size;
    const tooLarge = size !== undefined && size > CALL_FILE_MOST;
    if (tooLarge !== this.oversized.has(id)) {
      if (tooLarge) this.oversized.set(id, size);
      else this.oversized.delete(id);
      this.sources.changed();
    }
    return tooLarge;
  }
}

/** The call a folder's file text holds, or nothing when it holds no readable call of that id. */
export function callIn<T extends CallHead>(
  id: string,
  text: string | undefined,
  parse: (text: string) => T,
): T | undefined {
  return text ? ownCall(id, () => parse(text)) : undefined;
}

/** The call read, when it is readable and of that id. */
export function ownCall<T extends CallHead>(id: string, read: () => T): T | undefined {
  try {
    const record = read();
    return record.id === id ? record : undefined;
  } catch {
    return undefined;
  }
}
