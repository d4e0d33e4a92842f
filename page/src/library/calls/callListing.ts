// The listing: building the list of saved calls and keeping it as the files are. A first start lists the
// newest heads from their own cache file, then the cached heads in growing steps, then the heads read from
// files as they come (see callListingReads.ts), merging each part in rather than sorting the whole list
// again, with the progress shown; a reload reads every head again, keeps the listed heads that did not
// change in their order, and runs once more when a write or a trashing overlapped it.
import { callHead, type CallHead, readSummariesAside } from '../record';
import { giveWay, pageTurns, workSlices } from '../../foundation/giveWay';
import { extended, placeOf, sortNearlyInOrder } from '../../foundation/sortedList';
import type { HeadCacheFiles } from './callHeadCacheFiles';
import {
  type FirstListPass,
  type HeadSources,
  listCallFolders,
  readAllHeads,
  type ReadProgress,
} from './callListingReads';
import { isNewestFirst, mergeNewestFirst, newestFirst, newestFirstOrder } from './callOrder';
import type { CallRecords } from './callRecords';
import type { CallWrites } from './callWrites';
import type { CallFiles } from './callFiles';
import type { ListedCalls } from './listedCalls';

export class CallListing {
  /** Set while the first list is built from call files: how many of them are read. */
  reading: ReadProgress | undefined;
  private firstListBuilt = false;
  /** While the first list is built: how many calls it will hold, once the calls folder is listed. */
  private expectedCount: number | undefined;
  /** The list while it has grown only by heads of the reading under way, from none, and how many. */
  private readGrowth: { calls: CallHead[]; count: number } | undefined;
  /** The list while it holds only the newest heads, listed from their own cache file at the start. */
  private listedRecent: CallHead[] | undefined;
  private reloadTail: Promise<void> = Promise.resolve();
  private nextReload: Promise<void> | undefined;
  private readonly sources: HeadSources;

  constructor(
    files: CallFiles,
    private readonly list: ListedCalls,
    private readonly headCache: HeadCacheFiles,
    private readonly records: CallRecords,
    private readonly writes: CallWrites,
    private readonly changed: () => void,
  ) {
    this.sources = {
      files,
      headCache,
      readCall: (id) => records.read(id),
      setReading: (progress) => this.setReading(progress),
    };
  }

  /** Whether the list holds every call: not while a first start still reads the call files. */
  get listComplete(): boolean {
    return this.firstListBuilt;
  }

  /**
   * While the first list is built (once the calls folder is listed): how many calls it holds so far, and how
   * many it will hold, so that what searches the list can say what it covered.
   */
  get readSoFar(): { listed: number; total: number } | undefined {
    if (this.firstListBuilt || this.expectedCount === undefined) return undefined;
    const listed = this.list.calls.length;
    return { listed, total: Math.max(listed, this.expectedCount) };
  }

  /** Rereads every call; a reload asked for while one runs runs once more after it. */
  reload(): Promise<void> {
    if (this.nextReload) return this.nextReload;
    const run = this.reloadTail.then(() => {
      this.nextReload = undefined;
      return this.reloadUntilQuiet();
    });
    this.nextReload = run;
    this.reloadTail = run.catch(() => undefined);
    return run;
  }

  // A pass that overlapped a write or a deletion may hold stale records; it is run again
  // once they have settled rather than dropped.
  private async reloadUntilQuiet(): Promise<void> {
    const { list, writes } = this;
    for (;;) {
      const deletions = writes.deletionRevision;
      const mutations = writes.mutationRevision;
      const quiet = (): boolean => deletions === writes.deletionRevision && mutations === writes.mutationRevision;
      // While the first list is built, the calls known so far are listed as they come.
      let readListed = false;
      // A pass grows the list from nothing only by its own heads.
      this.readGrowth = undefined;
      const pass: FirstListPass | undefined = this.firstListBuilt
        ? undefined
        : {
            named: (count) => {
              this.expectedCount ??= count;
            },
            counted: (count) => {
              this.expectedCount = count;
              // The list may have grown by this reading's heads alone already (the cached heads come first).
              if (this.readGrowth?.calls !== list.calls)
                this.readGrowth = list.calls.length === 0 ? { calls: list.calls, count: 0 } : undefined;
            },
            list: (heads) => {
              readListed = true;
              // Heads that come before the list is counted (the cached ones) grow an empty list from nothing.
              if (list.calls.length === 0 && this.readGrowth === undefined)
                this.readGrowth = { calls: list.calls, count: 0 };
              if (quiet()) this.applyReload(heads, true);
            },
          };
      // The newest heads are looked up while the folder is listed, and the reading does not wait for them:
      // they are listed as they come, unless the reading listed heads first. Waiting for them put their
      // fetch and their drawing before the first heads were asked for.
      let listing: Promise<string[]> | undefined;
      let recentListed: Promise<void> | undefined;
      if (pass && this.headCache.stamped === undefined) {
        listing = listCallFolders(this.sources.files);
        recentListed = this.headCache.recentHeads().then((recent) => {
          if (recent.length === 0 || readListed || !quiet()) return;
          this.applyReload(recent, true);
          if (list.calls.length === recent.length) this.listedRecent = list.calls;
        });
      }
      const read = await readAllHeads(this.sources, pass, listing);
      // Whether the newest heads' file was found decides whether it is written with the list.
      await recentListed;
      if (quiet()) {
        // A call whose file changed is read again when it is next needed whole.
        for (const id of read.reread) if (!writes.queueRecords.has(id)) this.records.forget(id);
        this.applyReload(read.heads, false);
        this.firstListBuilt = true;
        this.expectedCount = undefined;
        this.headCache.keep(read.stamped, read.changed);
        void readSummariesAside(this.list.calls, giveWay, workSlices());
        return;
      }
      await writes.settled(true);
    }
  }

  private applyReload(heads: CallHead[], partial: boolean): void {
    const { list, writes } = this;
    const shown = list.shownTest();
    // What the list grew by is known only until the reading it grew by ends.
    const grownBy = !partial && this.grownFromNothingBy(heads);
    if (!partial) {
      this.readGrowth = undefined;
      this.listedRecent = undefined;
    }
    if (grownBy || (!partial && this.listsAsTheyAre(heads, shown))) {
      // As at the end of a first list built while it was read: the list stays the same list, and nothing
      // drawn from it is worked out again.
      this.changed();
      return;
    }
    if (partial && heads.length > 0 && list.calls.length > 0 && list.calls === this.listedRecent) {
      // The whole cache's heads take the place of the newest ones listed from their own file (a call among
      // them whose file changed since is listed again once read): the list grows from nothing.
      this.listedRecent = undefined;
      list.calls = [];
      this.readGrowth = { calls: list.calls, count: 0 };
    }
    if (partial && writes.intended.size === 0 && this.addRead(heads)) {
      this.listChanged();
      return;
    }
    const byId = new Map<string, CallHead>();
    for (const head of heads) byId.set(head.id, head);
    for (const [id, record] of writes.intended) byId.set(id, callHead(record));
    if (partial) {
      // While the first list is built the listed calls are kept in order and the new ones merged in, so a
      // large library is not sorted again for every batch read.
      const added = newestFirstOrder([...byId.values()].filter(shown));
      list.calls = mergeNewestFirst(
        list.calls.filter((head) => !byId.has(head.id) && shown(head)),
        added,
      );
    } else {
      // The listed heads that stay as they are keep their order; only the others are sorted in.
      const kept = list.calls.filter((head) => byId.get(head.id) === head && shown(head));
      for (const head of kept) byId.delete(head.id);
      const added = newestFirstOrder([...byId.values()].filter(shown));
      list.calls = isNewestFirst(kept) ? mergeNewestFirst(kept, added) : [...kept, ...added].sort(newestFirst);
    }
    this.listChanged();
  }

  /**
   * Adds heads read while the first list is built without going through the whole list, while it holds only
   * heads of this reading (of distinct folders, so never one call twice) and none is hidden or being deleted:
   * read newest first, they belong after the listed calls, or among the last few of them. False, with the
   * list as it was, otherwise.
   */
  private addRead(heads: CallHead[]): boolean {
    const { list } = this;
    const growth = this.readGrowth;
    if (growth?.calls !== list.calls || list.hiddenId() !== undefined || list.deleting.size > 0) return false;
    const before = list.calls;
    const added = sortNearlyInOrder(heads, newestFirst);
    const first = added[0];
    if (first !== undefined) {
      const at = placeOf(list.calls, first, newestFirst);
      list.calls =
        at === list.calls.length
          ? extended(list.calls, at, added)
          : extended(list.calls, at, mergeNewestFirst(list.calls.slice(at), added));
    }
    this.readGrowth = { calls: list.calls, count: growth.count + added.length };
    list.grewBy(before, added);
    return true;
  }

  /** Whether the list is exactly these heads, having grown from nothing by them alone as they were read. */
  private grownFromNothingBy(heads: CallHead[]): boolean {
    const { list } = this;
    const growth = this.readGrowth;
    return (
      growth?.calls === list.calls &&
      growth.count === heads.length &&
      this.writes.intended.size === 0 &&
      list.hiddenId() === undefined &&
      list.deleting.size === 0
    );
  }

  /**
   * Whether the list holds exactly these heads (the same objects), all shown, in order. The list never holds
   * a call twice, so as many calls, each among the heads, are the heads.
   */
  private listsAsTheyAre(heads: CallHead[], shown: (head: CallHead) => boolean): boolean {
    const calls = this.list.calls;
    if (this.writes.intended.size > 0 || heads.length !== calls.length) return false;
    const read = new Set(heads);
    if (read.size !== heads.length) return false;
    for (const head of calls) if (!shown(head) || !read.has(head)) return false;
    return isNewestFirst(calls);
  }

  private listChanged(): void {
    if (this.firstListBuilt) {
      this.changed();
      return;
    }
    // While the first list is built, merging the calls in and drawing the longer list are each a pause of
    // their own: the list is drawn in a later turn, after whatever waits (input, a redraw, a timer due), in
    // turn with the reading's parses.
    void pageTurns(() => this.changed());
  }

  private setReading(progress: ReadProgress | undefined): void {
    if (progress === undefined && this.reading === undefined) return;
    this.reading = progress;
    this.changed();
  }
}
